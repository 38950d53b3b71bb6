// One instance per user on Windows. The first instance owns the named mutex "<id>-sim" and a
// hidden message-only window of class "<id>-sic" named "<id>-siw"; a later launch finds that window
// (message-only windows are found through FindWindowExW with HWND_MESSAGE as the parent, not by
// FindWindowW), sends it one WM_COPYDATA with its working directory and arguments, and exits.
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/single_instance_win32.h"
#include "platform/win32/text.h"

namespace tovika::platform::win32 {

std::wstring single_instance_mutex_name(const std::string& identifier) { return to_utf16(identifier) + L"-sim"; }
std::wstring single_instance_class_name(const std::string& identifier) { return to_utf16(identifier) + L"-sic"; }
std::wstring single_instance_window_name(const std::string& identifier) { return to_utf16(identifier) + L"-siw"; }

std::vector<std::string> command_line_arguments() {
  std::vector<std::string> out;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return out;
  for (int i = 0; i < argc; ++i) out.push_back(to_utf8(argv[i]));
  LocalFree(argv);
  return out;
}

std::wstring encode_launch(const std::wstring& cwd, const std::vector<std::wstring>& args) {
  std::wstring payload = cwd;
  payload += L'\0';
  for (const auto& a : args) {
    payload += a;
    payload += L'\0';
  }
  return payload;
}

bool decode_launch(const void* data, std::size_t bytes, std::string& cwd, std::vector<std::string>& args) {
  if (!data || bytes == 0 || bytes % sizeof(wchar_t) != 0) return false;
  const std::wstring_view text(static_cast<const wchar_t*>(data), bytes / sizeof(wchar_t));
  if (text.back() != L'\0') return false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(L'\0', start);
    parts.push_back(to_utf8(text.substr(start, end - start)));
    start = end + 1;
  }
  cwd = parts.front();
  args.assign(parts.begin() + 1, parts.end());
  return true;
}

namespace {

// Launches larger than this are not ours (a working directory and a command line are far smaller).
constexpr std::size_t kMaxPayloadBytes = 1 << 20;
// A first instance that does not answer within this time is taken as hung: the hand-over is given
// up and the later launch still ends.
constexpr UINT kSendTimeoutMs = 5000;

std::wstring current_directory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring dir(n, L'\0');
  n = GetCurrentDirectoryW(n, dir.data());
  dir.resize(n);
  return dir;
}

class Win32SingleInstance final : public SingleInstance {
 public:
  Win32SingleInstance(HANDLE mutex, std::wstring class_name, SecondLaunchCallback callback)
      : mutex_(mutex), class_name_(std::move(class_name)), callback_(std::move(callback)) {}

  ~Win32SingleInstance() override {
    if (window_) DestroyWindow(window_);
    if (atom_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    if (mutex_) {
      if (owns_mutex_) ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }

  bool create_window(const std::wstring& window_name, bool owns_mutex) {
    owns_mutex_ = owns_mutex;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32SingleInstance::window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name_.c_str();
    atom_ = RegisterClassExW(&wc);
    if (!atom_ && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    window_ = CreateWindowExW(0, class_name_.c_str(), window_name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), this);
    return window_ != nullptr;
  }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    } else if (msg == WM_COPYDATA) {
      auto* self = reinterpret_cast<Win32SingleInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (self && cds && cds->dwData == kCopyDataTag && cds->cbData <= kMaxPayloadBytes) {
        std::string cwd;
        std::vector<std::string> args;
        if (decode_launch(cds->lpData, cds->cbData, cwd, args)) {
          // The message carries no activation token: Windows launches have none to hand over.
          if (self->callback_) self->callback_(std::move(cwd), std::move(args), Activation{});
          return TRUE;
        }
      }
      return FALSE;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }

  HANDLE mutex_;
  bool owns_mutex_ = false;
  std::wstring class_name_;
  SecondLaunchCallback callback_;
  ATOM atom_ = 0;
  HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<SingleInstance> claim_single_instance_with(const std::string& identifier, std::vector<std::string> args,
                                                           SecondLaunchCallback on_second_launch) {
  const std::wstring mutex_name = single_instance_mutex_name(identifier);
  const std::wstring class_name = single_instance_class_name(identifier);
  const std::wstring window_name = single_instance_window_name(identifier);

  HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name.c_str());
  const bool existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  if (existed) {
    if (HWND first = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), window_name.c_str())) {
      std::vector<std::wstring> wide;
      wide.reserve(args.size());
      for (const auto& a : args) wide.push_back(to_utf16(a));
      const std::wstring payload = encode_launch(current_directory(), wide);
      COPYDATASTRUCT cds{};
      cds.dwData = kCopyDataTag;
      cds.cbData = static_cast<DWORD>(payload.size() * sizeof(wchar_t));
      cds.lpData = const_cast<wchar_t*>(payload.data());
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &answer);
      CloseHandle(mutex);
      return nullptr;
    }
    // A mutex without a window: the other holder is not a first instance we can reach. Start up
    // as a first instance all the same.
  }
  auto instance = std::make_unique<Win32SingleInstance>(mutex, class_name, std::move(on_second_launch));
  // Without a window no later launch can hand over to this one; it still runs as the first.
  instance->create_window(window_name, mutex && !existed);
  return instance;
}

}  // namespace tovika::platform::win32

namespace tovika::platform {

std::unique_ptr<SingleInstance> claim_single_instance(const std::string& identifier, int /*argc*/, char** /*argv*/,
                                                      SecondLaunchCallback on_second_launch) {
  // The wide command line holds the same arguments without the ANSI code page's losses.
  return win32::claim_single_instance_with(identifier, win32::command_line_arguments(), std::move(on_second_launch));
}

}  // namespace tovika::platform
