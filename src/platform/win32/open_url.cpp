// Opening an address in the user's default handler through the shell's "open" verb. Only the
// schemes the pages may open get there, so no address can name a program or a file to run.
#include "platform/open_url.h"

#include <windows.h>
#include <shellapi.h>

#include <array>

#include "platform/win32/text.h"

namespace tovika::platform {

namespace {

// The scheme of an absolute address (a letter, then letters, digits, "+", "-" or "." up to the
// first ":"), lower-cased; empty when the text does not start with one.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!(letter || (i > 0 && (digit || c == '+' || c == '-' || c == '.')))) return {};
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

}  // namespace

bool url_scheme_allowed(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kAllowed{"http", "https", "mailto", "tel"};
  const std::string scheme = scheme_of(url);
  for (auto allowed : kAllowed)
    if (scheme == allowed) return true;
  return false;
}

Status open_url(const std::string& url) {
  if (!url_scheme_allowed(url)) {
    const std::string scheme = scheme_of(url);
    return Error{scheme.empty() ? "not an address with a scheme: " + url
                                : "scheme \"" + scheme + "\" is not allowed (http, https, mailto, tel only)"};
  }
  const std::wstring wide = win32::to_utf16(url);
  const auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) {
    const DWORD err = GetLastError();
    return Error{err != ERROR_SUCCESS ? win32::error_text(err) : "no handler for " + url};
  }
  return ok_status();
}

}  // namespace tovika::platform
