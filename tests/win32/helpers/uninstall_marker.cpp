// Stands in for the installer's uninstaller: records how it was started in "uninstall-ran.txt"
// beside itself (argument count, working directory, command line; UTF-8, one per line).
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain() {
  wchar_t exe[32768];
  const DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
  std::wstring marker(exe, n);
  marker.resize(marker.find_last_of(L'\\') + 1);
  marker += L"uninstall-ran.txt";

  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  LocalFree(argv);
  wchar_t cwd[32768];
  const DWORD cwd_len = GetCurrentDirectoryW(32768, cwd);

  const std::string text =
      std::to_string(argc) + "\n" + utf8(std::wstring(cwd, cwd_len)) + "\n" + utf8(GetCommandLineW()) + "\n";
  // Written under another name and renamed, so that a reader never sees half of it.
  const std::wstring partial = marker + L".part";
  HANDLE f = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
  return MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
