#pragma once
// The pages in WebView2: the bundle served from memory under an origin that never reaches the
// network, the navigation rule, and the bridge that gives the page the same message surface it
// has on WebKitGTK. Pure functions over strings; host_window.cpp wires them to the webview.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "shell/embedded.h"

namespace tovika::shell::webview2 {

// A host under .localhost: the browser resolves it to this machine itself and never asks DNS,
// and every request to it is answered by the program (WebResourceRequested) before any socket.
inline constexpr std::string_view kOrigin = "https://tovika.localhost";

// The page bundle as the Windows build embeds it: files stored as they are (shell/embedded.h).
class PageFiles {
 public:
  // Takes the stored files of the table; a compressed entry (size other than raw_size) is left out.
  PageFiles(const EmbeddedAsset* table, std::size_t count);
  // "/" means "/index.html". Nothing for a path the bundle does not hold.
  std::optional<std::string_view> find(std::string_view path) const;
  bool has_document() const { return find("/index.html").has_value(); }

 private:
  std::map<std::string, std::string_view, std::less<>> by_path_;
};

// True for addresses of the program's own origin (exactly that scheme, host and default port).
bool is_own_url(std::string_view url);
// The path of an own address without query and fragment ("/index.html"); nothing otherwise.
std::optional<std::string> own_path(std::string_view url);

struct PageResponse {
  int status = 200;
  std::string reason;
  std::string headers;  // "Name: value" lines joined by CR LF, as CreateWebResourceResponse takes them
  std::string_view body;
};

// The answer to one request: the file with its MIME type (text types in UTF-8), nosniff, and the
// Content-Security-Policy on documents; 404 for an unknown own path, 405 for anything but GET,
// 403 for every address outside the origin (nothing leaves the program).
PageResponse respond(const PageFiles& files, std::string_view url, std::string_view method);

// Injected before any page script: `window.__TOVIKA__ = { label }` and
// `window.webkit.messageHandlers.tovika.postMessage(message)` returning a Promise of the shell's
// reply, carried over window.chrome.webview as numbered envelopes.
std::string bridge_script(std::string_view label);

// Page → host: {"id": <positive safe integer>, "message": <the page's message>}.
struct Envelope {
  std::uint64_t id;
  Json message;
};
std::optional<Envelope> parse_envelope(std::string_view json);
// Host → page: {"id": id, "reply": reply}.
std::string reply_envelope(std::uint64_t id, const Json& reply);

}  // namespace tovika::shell::webview2
