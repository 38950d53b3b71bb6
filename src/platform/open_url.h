#pragma once
// Opening an address in the user's default handler.
#include <string>
#include <string_view>

#include "app/result.h"

namespace tovika::platform {

// True for the schemes the pages may open: http, https, mailto and tel.
bool url_scheme_allowed(std::string_view url);
// Opens the address with the system's default handler; refuses any other scheme with an error.
// Never passes the address through a shell.
Status open_url(const std::string& url);

}  // namespace tovika::platform
