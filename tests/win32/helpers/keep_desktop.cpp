// Holds Wine's desktop for the whole test run: a hidden window and a message loop until the
// wineserver ends. Without a process on it, Wine closes the desktop after each program, and the
// next program waits for a new desktop process to start.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"TovikaKeepDesktop";
  RegisterClassExW(&wc);
  if (!CreateWindowExW(0, wc.lpszClassName, L"keep", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr))
    return 2;
  // The desktop is up: say so to whoever waits (on standard output).
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
