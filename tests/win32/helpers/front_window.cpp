// A program that puts a window in front, for the foreground-window tests.
//   front_window.exe                    a visible top-level window, brought to the foreground
//   front_window.exe --child-of <hwnd>  a child window inside another process's window, given the
//                                       focus (how a store app sits inside its frame host)
// It ends on WM_CLOSE, or by itself after a minute so that no run leaves it behind.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_TIMER:
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  HWND parent = nullptr;
  if (argc >= 3 && std::wcscmp(argv[1], L"--child-of") == 0)
    parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[2], nullptr, 16)));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"TovikaFrontWindow";
  RegisterClassExW(&wc);

  HWND hwnd = nullptr;
  if (parent) {
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"inner", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, parent, nullptr,
                           instance, nullptr);
    if (!hwnd) return 2;
    SetFocus(hwnd);
  } else {
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 240, nullptr,
                           nullptr, instance, nullptr);
    if (!hwnd) return 2;
    SetForegroundWindow(hwnd);
  }
  SetTimer(hwnd, 1, 60000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  LocalFree(argv);
  return 0;
}
