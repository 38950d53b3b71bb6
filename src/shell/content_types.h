#pragma once
// The content types and the Content-Security-Policy of the page bundle: what every backend answers
// with, whatever way it stores the files.
#include <string>
#include <string_view>

namespace tovika::shell {

// The MIME type by the file's extension (any case); "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view path);
// The Content-Type header's value for `mime`: text and JSON are served as UTF-8.
std::string content_type(std::string_view mime);
// Only the program's own scripts and styles; nothing from anywhere else.
std::string_view content_security_policy();

}  // namespace tovika::shell
