// Opening an address in the user's default handler through the shell's "open" verb. Only the
// schemes the pages may open get there, so no address can name a program or a file to run.
#include "platform/open_url.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/text.h"

namespace tovika::platform {

Status open_url(const std::string& url) {
  if (!url_scheme_allowed(url)) return refused_url_error(url);
  const std::wstring wide = win32::to_utf16(url);
  const auto rc =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) {
    const DWORD err = GetLastError();
    return Error{err != ERROR_SUCCESS ? win32::error_text(err) : "no handler for " + url};
  }
  return ok_status();
}

}  // namespace tovika::platform
