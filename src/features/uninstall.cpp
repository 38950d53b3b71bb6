// Handing the program over to the uninstaller that the installation placed beside the executable.
#include "features/uninstall.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "core/catalogue.h"
#include "core/host.h"
#include "platform/autostart.h"
#include "platform/process.h"

namespace tovika {

Result<Json> uninstall_app(Host& host, platform::ProcessLayer& process, std::string_view language) {
  // First, so that the entry is gone even when a later step fails. The outcome does not matter:
  // an entry that was never there is as good as a removed one.
  (void)host.autostart().disable();

  auto exe = process.current_exe();
  if (!exe) return Error{exe.error()};

  const std::filesystem::path dir = exe.value().parent_path();
  if (dir.empty()) return Error{text(language, "native.uninstall.no_folder")};

  const std::filesystem::path uninstaller = dir / std::filesystem::path(std::string(platform::uninstaller_file_name()));
  if (!process.exists(uninstaller)) return Error{text(language, "native.uninstall.not_installed")};

  if (auto started = process.spawn_detached(uninstaller); !started) return Error{started.error()};

  host.exit(0);
  return Json(nullptr);
}

Json installation_info(platform::ProcessLayer& process) {
  Json info{{"packaged", false}, {"remove_command", nullptr}};
  auto exe = process.current_exe();
  if (!exe) return info;
  const std::filesystem::path note = exe.value().parent_path().parent_path() / "share" / "tovika" / "package-removal";
  std::ifstream in(note);
  std::string command;
  if (!in || !std::getline(in, command)) return info;
  const auto first = command.find_first_not_of(" \t\r");
  const auto last = command.find_last_not_of(" \t\r");
  if (first == std::string::npos) return info;
  info["packaged"] = true;
  info["remove_command"] = command.substr(first, last - first + 1);
  return info;
}

}  // namespace tovika
