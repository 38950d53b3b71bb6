// Calls on Windows: the capability-access records the system keeps per application for the
// microphone and the webcam (CapabilityAccessManager\ConsentStore under the current user). A
// program using one now has its LastUsedTimeStop at 0 (the system writes the time it stopped).
// The records are read on each pass of the detector (every 2 s); a system without them (before
// Windows 10 1903) cannot tell, answers false and logs one warning.
#include "platform/win32/call_signal_win32.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <vector>

#include "platform/log_file.h"

namespace tovika::platform::win32 {

namespace {

constexpr wchar_t kNonPackaged[] = L"NonPackaged";

std::vector<std::wstring> subkeys(HKEY key) {
  std::vector<std::wstring> out;
  wchar_t name[512];
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(std::size(name));
    const LONG r = RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS)
      out.emplace_back(name, len);
    else if (r != ERROR_MORE_DATA)
      break;
  }
  return out;
}

bool read_qword(HKEY key, const wchar_t* name, std::uint64_t& out) {
  DWORD type = 0;
  DWORD size = sizeof out;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) != ERROR_SUCCESS) return false;
  return type == REG_QWORD && size == sizeof out;
}

// An application's key: used now when it started and has not stopped.
bool app_in_use(HKEY parent, const std::wstring& name) {
  HKEY app = nullptr;
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_QUERY_VALUE, &app) != ERROR_SUCCESS) return false;
  std::uint64_t start = 0, stop = 0;
  const bool used = read_qword(app, L"LastUsedTimeStart", start) && read_qword(app, L"LastUsedTimeStop", stop) &&
                    start != 0 && stop == 0;
  RegCloseKey(app);
  return used;
}

std::wstring lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return s;
}

bool any_in_use(HKEY capability, const std::wstring& own_key) {
  for (const std::wstring& name : subkeys(capability)) {
    if (name == kNonPackaged) {
      HKEY desktop = nullptr;
      if (RegOpenKeyExW(capability, kNonPackaged, 0, KEY_ENUMERATE_SUB_KEYS, &desktop) != ERROR_SUCCESS) continue;
      bool used = false;
      for (const std::wstring& program : subkeys(desktop)) {
        if (!own_key.empty() && lower(program) == own_key) continue;
        if (app_in_use(desktop, program)) {
          used = true;
          break;
        }
      }
      RegCloseKey(desktop);
      if (used) return true;
    } else if (app_in_use(capability, name)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool capability_in_use(HKEY root, const std::wstring& store, const std::wstring& own_exe, bool& readable) {
  readable = false;
  HKEY consent = nullptr;
  if (RegOpenKeyExW(root, store.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &consent) != ERROR_SUCCESS) return false;
  readable = true;
  // Desktop programs are named by their path with '#' for each '\'.
  std::wstring own_key = lower(own_exe);
  std::replace(own_key.begin(), own_key.end(), L'\\', L'#');
  bool used = false;
  for (const wchar_t* capability : {L"microphone", L"webcam"}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(consent, capability, 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) continue;
    used = any_in_use(key, own_key);
    RegCloseKey(key);
    if (used) break;
  }
  RegCloseKey(consent);
  return used;
}

Win32CallSignal::Win32CallSignal() {
  wchar_t path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  if (n > 0 && n < std::size(path)) own_exe_.assign(path, n);
}

bool Win32CallSignal::in_call() {
  bool readable = false;
  const bool used = capability_in_use(HKEY_CURRENT_USER, kConsentStore, own_exe_, readable);
  if (!readable && !warned_) {
    warned_ = true;
    log_record(LogLevel::Warn, "tovika::calls",
               "no capability-access records on this system: a microphone or camera in use is not seen as a call");
  }
  return used;
}

}  // namespace tovika::platform::win32

namespace tovika::platform {

std::unique_ptr<CallSignal> make_call_signal() { return std::make_unique<win32::Win32CallSignal>(); }

}  // namespace tovika::platform
