// Per-user folders on Windows: the known folders, never environment variables.
#include "platform/paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/text.h"

namespace tovika::platform {

namespace {

// Empty when the system cannot name the folder.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw) out = std::filesystem::path(raw);
  CoTaskMemFree(raw);
  return out;
}

}  // namespace

std::filesystem::path data_dir(const std::string& identifier) {
  auto base = known_folder(FOLDERID_RoamingAppData);
  if (base.empty()) return {};
  return base / win32::to_utf16(identifier);
}

std::filesystem::path log_dir(const std::string& identifier) {
  auto base = known_folder(FOLDERID_LocalAppData);
  if (base.empty()) return {};
  return base / win32::to_utf16(identifier) / L"logs";
}

}  // namespace tovika::platform
