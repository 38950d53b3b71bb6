// Opening an address in the user's default handler through GIO, never through a shell.
#include "platform/open_url.h"

#include <gio/gio.h>

namespace tovika::platform {

Status open_url(const std::string& url) {
  if (!url_scheme_allowed(url)) return refused_url_error(url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no handler for " + url;
    g_clear_error(&error);
    return Error{message};
  }
  return ok_status();
}

}  // namespace tovika::platform
