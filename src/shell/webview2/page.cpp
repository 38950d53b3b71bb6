#include "shell/webview2/page.h"

#include <cstdint>

#include "shell/content_types.h"

namespace tovika::shell::webview2 {

namespace {

// Number.MAX_SAFE_INTEGER: the largest id the page's numbers carry exactly.
constexpr std::uint64_t kMaxId = (std::uint64_t{1} << 53) - 1;

PageResponse plain(int status, std::string reason) {
  PageResponse r;
  r.status = status;
  r.reason = std::move(reason);
  r.headers = "Content-Type: " + content_type("text/plain") + "\r\nX-Content-Type-Options: nosniff";
  return r;
}

}  // namespace

PageFiles::PageFiles(const EmbeddedAsset* table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].path && table[i].path[0] == '/' && table[i].size == table[i].raw_size)
      by_path_.emplace(table[i].path, std::string_view(reinterpret_cast<const char*>(table[i].data), table[i].size));
}

std::optional<std::string_view> PageFiles::find(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  auto it = by_path_.find(path);
  if (it == by_path_.end()) return std::nullopt;
  return it->second;
}

bool is_own_url(std::string_view url) {
  return url.size() > kOrigin.size() && url.substr(0, kOrigin.size()) == kOrigin && url[kOrigin.size()] == '/';
}

std::optional<std::string> own_path(std::string_view url) {
  if (!is_own_url(url)) return std::nullopt;
  std::string_view rest = url.substr(kOrigin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  return std::string(rest);
}

PageResponse respond(const PageFiles& files, std::string_view url, std::string_view method) {
  auto path = own_path(url);
  if (!path) return plain(403, "Forbidden");
  if (method != "GET") return plain(405, "Method Not Allowed");
  auto body = files.find(*path);
  if (!body) return plain(404, "Not Found");
  const std::string_view file = *path == "/" ? std::string_view("/index.html") : std::string_view(*path);
  const std::string_view mime = mime_type_for(file);
  PageResponse r;
  r.status = 200;
  r.reason = "OK";
  r.headers = "Content-Type: " + content_type(mime) + "\r\nX-Content-Type-Options: nosniff";
  if (mime == "text/html") r.headers += "\r\nContent-Security-Policy: " + std::string(content_security_policy());
  r.body = *body;
  return r;
}

std::string bridge_script(std::string_view label) {
  const std::string label_json = Json(std::string(label)).dump(-1, ' ', false, Json::error_handler_t::replace);
  return "window.__TOVIKA__ = { label: " + label_json + R"JS( };
(() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const waiting = new Map();
  let next = 1;
  webview.addEventListener('message', (event) => {
    const m = event.data;
    if (!m || typeof m !== 'object' || typeof m.id !== 'number') return;
    const resolve = waiting.get(m.id);
    if (!resolve) return;
    waiting.delete(m.id);
    resolve(m.reply);
  });
  const tovika = Object.freeze({
    postMessage(message) {
      return new Promise((resolve, reject) => {
        const id = next++;
        waiting.set(id, resolve);
        try {
          webview.postMessage({ id, message });
        } catch (err) {
          waiting.delete(id);
          reject(String(err));
        }
      });
    },
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ tovika }) }),
    configurable: false,
    writable: false,
  });
})();
)JS";
}

std::optional<Envelope> parse_envelope(std::string_view json) {
  std::optional<Json> v = parse_json_bounded(json);
  if (!v || !v->is_object()) return std::nullopt;
  auto id = v->find("id");
  auto message = v->find("message");
  if (id == v->end() || message == v->end()) return std::nullopt;
  std::uint64_t n = 0;
  if (id->is_number_unsigned()) {
    n = id->get<std::uint64_t>();
  } else if (id->is_number_integer()) {
    if (id->get<std::int64_t>() <= 0) return std::nullopt;
    n = static_cast<std::uint64_t>(id->get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  if (n == 0 || n > kMaxId) return std::nullopt;
  return Envelope{n, std::move(*message)};
}

std::string reply_envelope(std::uint64_t id, const Json& reply) {
  Json out = Json::object();
  out["id"] = id;
  out["reply"] = reply;
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tovika::shell::webview2
