#pragma once
// Standard base64 (RFC 4648 alphabet, padded), for binary data the page receives as text.
#include <string>
#include <string_view>

namespace tovika::shell {

std::string base64_encode(std::string_view bytes);

}  // namespace tovika::shell
