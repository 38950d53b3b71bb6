// Per-user folders on Linux, after the XDG base-directory rules.
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tovika::platform {
namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<std::size_t>(size));
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path data_dir(const std::string& identifier) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules require.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    const std::filesystem::path p(xdg);
    if (p.is_absolute()) return p / identifier;
  }
  const auto home = home_dir();
  if (home.empty()) return {};
  return home / ".local" / "share" / identifier;
}

std::filesystem::path log_dir(const std::string& identifier) {
  const auto d = data_dir(identifier);
  if (d.empty()) return {};
  return d / "logs";
}

}  // namespace tovika::platform
