// Kept apart from the Brotli decoder of the asset store, which not every build has.
#include "shell/content_types.h"

#include <array>
#include <utility>

namespace tovika::shell {

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [e, mime] : kTypes)
      if (e == ext) return mime;
  }
  return "application/octet-stream";
}

std::string content_type(std::string_view mime) {
  std::string out(mime);
  if (mime.substr(0, 5) == "text/" || mime == "application/json") out += "; charset=utf-8";
  return out;
}

std::string_view content_security_policy() {
  return "default-src 'self' tovika:; script-src 'self' tovika:; style-src 'self' tovika:; "
         "img-src 'self' tovika: data: blob:; font-src 'self' tovika: data:; connect-src 'self' tovika:; "
         "media-src 'self' tovika: data: blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
         "frame-src 'none'";
}

}  // namespace tovika::shell
