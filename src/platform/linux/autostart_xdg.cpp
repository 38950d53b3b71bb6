// Autostart on Linux: an XDG autostart entry that starts the running executable at log-in.
#include "platform/linux/autostart_xdg.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/linux/home_dir.h"
#include "platform/process.h"

namespace tovika::platform {

namespace {

std::string trim(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The entry counts as switched off when its [Desktop Entry] group says Hidden=true or
// X-GNOME-Autostart-enabled=false (what desktops write when the user turns an entry off).
bool switched_off(std::istream& in) {
  std::string line;
  bool in_entry_group = false;
  bool off = false;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t.front() == '[') {
      in_entry_group = (t == "[Desktop Entry]");
      continue;
    }
    if (!in_entry_group) continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(t.substr(0, eq));
    const std::string value = trim(t.substr(eq + 1));
    if (key == "Hidden" && value == "true") off = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") off = true;
  }
  return off;
}

}  // namespace

std::string desktop_exec_value(const std::string& program) {
  // Inside double quotes, ", `, $ and \ take a backslash; % is doubled (no field codes).
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The value is then a key-file string: backslashes doubled, control characters escaped.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::filesystem::path xdg_autostart_folder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::filesystem::path(config) / "autostart";
  return home_dir() / ".config" / "autostart";
}

XdgAutostart::XdgAutostart(std::filesystem::path folder, Result<std::filesystem::path> exe, std::string product_name)
    : folder_(std::move(folder)), exe_(std::move(exe)), product_(std::move(product_name)) {}

Status XdgAutostart::enable() {
  if (!exe_) return Error{exe_.error()};
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return Error{system_message(ec.value())};
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << product_ << "\n"
        << "Exec=" << desktop_exec_value(exe_.value().string()) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
  int code = 0;
  if (!write_file_atomically(entry_path(), entry.str(), &code)) return Error{system_message(code)};
  return ok_status();
}

Status XdgAutostart::disable() {
  if (::unlink(entry_path().c_str()) != 0) return Error{system_message(errno)};
  return ok_status();
}

Result<bool> XdgAutostart::is_enabled() {
  const auto path = entry_path();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return Error{system_message(errno)};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{system_message(errno ? errno : EIO)};
  return !switched_off(in);
}

std::unique_ptr<Autostart> make_autostart(const std::string& product_name) {
  return std::make_unique<XdgAutostart>(xdg_autostart_folder(), system_process().current_exe(), product_name);
}

}  // namespace tovika::platform
