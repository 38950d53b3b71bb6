// Which application owns the foreground window, on Windows, and whether it is full-screen.
#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>

#include <vector>

#include "platform/win32/foreground_win32.h"
#include "platform/win32/text.h"

namespace tovika::platform::win32 {

namespace {

std::wstring trim_nuls(std::wstring s) {
  const auto first = s.find_first_not_of(L'\0');
  if (first == std::wstring::npos) return {};
  const auto last = s.find_last_not_of(L'\0');
  return s.substr(first, last - first + 1);
}

// The FileDescription under the first translation, NULs trimmed; empty when there is none.
std::wstring file_description(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};

  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translations = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes) ||
      !translations || bytes < sizeof(Translation))
    return {};

  wchar_t sub_block[64];
  swprintf(sub_block, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translations[0].language,
           translations[0].code_page);
  wchar_t* value = nullptr;
  UINT units = 0;
  if (!VerQueryValueW(block.data(), sub_block, reinterpret_cast<void**>(&value), &units) || !value || units == 0)
    return {};
  return trim_nuls(std::wstring(value, units));
}

bool valid_utf16(std::wstring_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<char16_t>(s[i]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= s.size() || static_cast<char16_t>(s[i + 1]) < 0xDC00 || static_cast<char16_t>(s[i + 1]) > 0xDFFF)
        return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The file name without its last extension; empty when the file name is not valid UTF-16.
std::wstring file_stem(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  if (!valid_utf16(name)) return {};
  return name;
}

std::wstring file_name(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool window_bounds(HWND hwnd) {
  RECT r{};
  if (SUCCEEDED(DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r))) return true;
  return GetWindowRect(hwnd, &r) != FALSE;
}

std::optional<std::wstring> window_process_path(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == 0) return std::nullopt;
  return process_image_path(pid);
}

class Win32ForegroundQuery final : public ForegroundQuery {
 public:
  bool foreground_fullscreen() override { return foreground_is_fullscreen(); }

  std::optional<ForegroundApp> query() override {
    HWND hwnd = GetForegroundWindow();
    // The bounds are read only to tell a real window from none; the detector needs no geometry.
    if (!window_bounds(hwnd)) return std::nullopt;
    auto path = window_process_path(hwnd);
    if (!path) return std::nullopt;
    std::wstring name = app_name_of_wide(*path);

    // A store app's frame belongs to its host; the app itself owns the focus window inside it.
    if (file_name(*path) == kStoreAppHost) {
      GUITHREADINFO gui{};
      gui.cbSize = sizeof gui;
      if (GetGUIThreadInfo(0, &gui)) {
        HWND inner = gui.hwndFocus ? gui.hwndFocus : gui.hwndActive;
        if (inner) {
          if (auto app_path = window_process_path(inner)) {
            path = app_path;
            name = app_name_of_wide(*app_path);
          }
        }
      }
    }
    return ForegroundApp{to_utf8(name), to_utf8(*path)};
  }

 private:
  static std::wstring app_name_of_wide(const std::wstring& path) {
    std::wstring description = file_description(path);
    if (!description.empty()) return description;
    return file_stem(path);
  }
};

}  // namespace

bool notification_state_says_fullscreen(int state) {
  // QUNS_BUSY (a full-screen application), QUNS_RUNNING_D3D_FULL_SCREEN, QUNS_PRESENTATION_MODE.
  return state == QUNS_BUSY || state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE;
}

bool window_covers_its_monitor(HWND hwnd) {
  if (!hwnd || !IsWindowVisible(hwnd) || IsIconic(hwnd)) return false;
  if (hwnd == GetShellWindow() || hwnd == GetDesktopWindow()) return false;
  // The desktop's own windows cover the monitor too.
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (wcscmp(cls, L"Progman") == 0 || wcscmp(cls, L"WorkerW") == 0) return false;
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return false;
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL);
  if (!monitor) return false;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(monitor, &mi)) return false;
  return r.left <= mi.rcMonitor.left && r.top <= mi.rcMonitor.top && r.right >= mi.rcMonitor.right &&
         r.bottom >= mi.rcMonitor.bottom;
}

bool foreground_is_fullscreen() {
  QUERY_USER_NOTIFICATION_STATE state{};
  if (SUCCEEDED(SHQueryUserNotificationState(&state)) && notification_state_says_fullscreen(state)) return true;
  // The call failed, or it answered a state that does not forbid notifications (also what it
  // answers for a borderless window on some systems): the window's rectangle decides.
  return window_covers_its_monitor(GetForegroundWindow());
}

std::string app_name_of(const std::wstring& exe_path) {
  std::wstring description = file_description(exe_path);
  return to_utf8(description.empty() ? file_stem(exe_path) : description);
}

std::optional<std::wstring> process_image_path(unsigned long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return std::nullopt;
  wchar_t buffer[MAX_PATH];  // 260 units: a longer path fails, as it does for the detector
  DWORD size = MAX_PATH;
  const BOOL ok = QueryFullProcessImageNameW(process, 0, buffer, &size);
  CloseHandle(process);
  if (!ok) return std::nullopt;
  return std::wstring(buffer, size);
}

}  // namespace tovika::platform::win32

namespace tovika::platform {

std::unique_ptr<ForegroundQuery> make_foreground_query() { return std::make_unique<win32::Win32ForegroundQuery>(); }

}  // namespace tovika::platform
