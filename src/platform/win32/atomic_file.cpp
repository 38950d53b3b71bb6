// The atomic file replacement on Windows: wide paths throughout (a profile folder may hold any
// letters), the temporary file flushed with FlushFileBuffers and moved over the target with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/atomic_file.h"
#include "platform/win32/text.h"

namespace tovika::platform {
namespace {

std::wstring temp_name_for(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  return L"." + file.filename().wstring() + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++);
}

Error failure(const std::string& what, const std::filesystem::path& p, DWORD err) {
  return Error{what + " " + win32::to_utf8(p.wstring()) + ": " + win32::error_text(err)};
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& file, std::string_view text, int* error_code) {
  int ignored = 0;
  int& code = error_code ? *error_code : ignored;
  code = 0;
  auto target = prepare_write(file, ERROR_CANT_RESOLVE_FILENAME, code);
  if (!target) return Error{target.error()};
  const std::filesystem::path dest = std::move(target).value();
  const auto dir = dest.parent_path();
  const std::filesystem::path tmp = dir / temp_name_for(dest);
  HANDLE h = CreateFileW(tmp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    code = static_cast<int>(GetLastError());
    return failure("cannot create", tmp, static_cast<DWORD>(code));
  }
  DWORD err = 0;
  const char* what = "cannot write";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0 && !err) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr)) {
      err = GetLastError();
      break;
    }
    p += written;
    left -= written;
  }
  if (!err && !FlushFileBuffers(h)) {
    err = GetLastError();
    what = "cannot flush";
  }
  if (!CloseHandle(h) && !err) {
    err = GetLastError();
    what = "cannot close";
  }
  if (!err &&
      !MoveFileExW(tmp.wstring().c_str(), dest.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = static_cast<int>(GetLastError());
    DeleteFileW(tmp.wstring().c_str());
    return failure("cannot replace", dest, static_cast<DWORD>(code));
  }
  if (err) {
    code = static_cast<int>(err);
    DeleteFileW(tmp.wstring().c_str());
    return failure(what, tmp, err);
  }
  return ok_status();
}

}  // namespace tovika::platform
