#include "support/win32_support.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/win32/text.h"

namespace tovika::win32_testing {

std::filesystem::path own_path() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return buffer;
}

std::filesystem::path own_dir() { return own_path().parent_path(); }

Child::Child(Child&& o) noexcept : process_(o.process_), pid_(o.pid_) { o.process_ = nullptr; }

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    kill();
    process_ = o.process_;
    pid_ = o.pid_;
    o.process_ = nullptr;
  }
  return *this;
}

Child::~Child() { kill(); }

void Child::kill() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

std::optional<DWORD> Child::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD ms = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    const DWORD rc = MsgWaitForMultipleObjects(1, &process_, FALSE, ms, QS_ALLINPUT);
    if (rc == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      return code;
    }
    if (rc == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      continue;
    }
    return std::nullopt;
  }
}

std::wstring quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    out += c;
    backslashes = 0;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

Child start(const std::filesystem::path& program, const std::vector<std::wstring>& args,
            const std::filesystem::path& cwd, std::string* error) {
  std::wstring line = quote(program.wstring());
  for (const auto& a : args) line += L" " + quote(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    if (error) *error = platform::win32::error_text(GetLastError());
    return {};
  }
  CloseHandle(pi.hThread);
  return Child(pi.hProcess, pi.dwProcessId);
}

std::string utf8(const std::wstring& s) { return platform::win32::to_utf8(s); }

std::wstring lower(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

}  // namespace tovika::win32_testing
