#pragma once
// Autostart as an XDG autostart entry "<product>.desktop" in the user's autostart folder.
#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace tovika::platform {

class XdgAutostart final : public Autostart {
 public:
  // `folder`: the autostart folder; `exe`: the program the entry starts (or why it is unknown).
  XdgAutostart(std::filesystem::path folder, Result<std::filesystem::path> exe, std::string product_name);

  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;

  std::filesystem::path entry_path() const { return folder_ / (product_ + ".desktop"); }

 private:
  std::filesystem::path folder_;
  Result<std::filesystem::path> exe_;
  std::string product_;
};

// $XDG_CONFIG_HOME/autostart when that is an absolute path, else ~/.config/autostart.
std::filesystem::path xdg_autostart_folder();

// The Exec value that runs `program` with no arguments: quoted as the Desktop Entry rules ask,
// then escaped as a key-file string.
std::string desktop_exec_value(const std::string& program);

}  // namespace tovika::platform
