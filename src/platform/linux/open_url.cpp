// Opening an address in the user's default handler through GIO, never through a shell.
#include "platform/open_url.h"

#include <gio/gio.h>

#include <array>
#include <cctype>

namespace tovika::platform {

namespace {

// The scheme of an absolute address (letters, digits, "+", "-", "." after a leading letter, up to
// the first ":"), lower-cased; empty when the text does not start with one.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok || c > 0x7f) return {};
    scheme += static_cast<char>(std::tolower(c));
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
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no handler for " + url;
    g_clear_error(&error);
    return Error{message};
  }
  return ok_status();
}

}  // namespace tovika::platform
