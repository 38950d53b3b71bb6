// The running executable and starting other programs, on Windows.
#include "platform/process.h"

#include <windows.h>

#include <string>

#include "platform/win32/text.h"

namespace tovika::platform {

std::string system_message(int code) { return win32::error_text(static_cast<unsigned long>(code)); }

namespace {

class Win32Process final : public ProcessLayer {
 public:
  Result<std::filesystem::path> current_exe() override {
    // Grow the buffer until the whole path fits: a path may be longer than MAX_PATH when long
    // paths are enabled, and a full buffer means the path was cut.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      const DWORD err = GetLastError();
      if (n == 0) return Error{system_message(static_cast<int>(err))};
      if (n < buffer.size() && err != ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(n);
        return std::filesystem::path(buffer);
      }
      if (buffer.size() >= 32768) return Error{system_message(ERROR_INSUFFICIENT_BUFFER)};
      buffer.resize(buffer.size() * 2);
    }
  }

  bool exists(const std::filesystem::path& p) override {
    // Opening for no access but attributes follows links, as a metadata query should, and with
    // backup semantics also opens directories.
    HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }

  Status spawn_detached(const std::filesystem::path& program) override {
    // The command line is the quoted program path and nothing else; the program is also named
    // explicitly so that no search for it takes place.
    std::wstring command_line = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // Same working directory and environment (null), standard handles inherited.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
      return Error{system_message(static_cast<int>(GetLastError()))};
    // Not waited for: the uninstaller runs on its own.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ok_status();
  }
};

}  // namespace

unsigned long current_process_id() { return GetCurrentProcessId(); }

ProcessLayer& system_process() {
  static Win32Process process;
  return process;
}

}  // namespace tovika::platform
