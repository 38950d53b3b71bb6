#include "shell/gtk/gtk_backend.h"

#include <libsoup/soup.h>

#include <cstring>

#include "platform/autostart.h"
#include "platform/open_url.h"
#include "shell/gtk/app_window.h"
#include "shell/gtk/menus.h"

namespace tovika::shell {

namespace {

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (...) {
    // A window operation or delivery that throws is dropped; the loop goes on.
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetStore*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<ServedAsset> asset;
  if (uri && std::strncmp(uri, "tovika://app/", 13) == 0) asset = assets->load(path);
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = asset->body.size();
  GBytes* bytes = g_bytes_new(asset->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  std::string content_type(asset->mime);
  if (asset->mime.substr(0, 5) == "text/" || asset->mime == "application/json") content_type += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (asset->is_document)
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void GtkExecutor::post_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)),
                             free_posted);
}

void GtkExecutor::run_task(std::function<void()> fn) { pool_.submit(std::move(fn)); }

GtkFacilities::GtkFacilities(const unsigned char* icon_png, std::size_t icon_size) {
  if (!icon_png || icon_size == 0) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader, icon_png, icon_size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) icon_ = gdk_pixbuf_add_alpha(pb, FALSE, 0, 0, 0);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

GtkFacilities::~GtkFacilities() {
  if (icon_) g_object_unref(icon_);
}

Status GtkFacilities::create_tray(const TrayRequest& request, MenuCallback on_activate) {
  TraySpec tray_spec;
  tray_spec.id = request.id;
  tray_spec.tooltip = request.tooltip;
  tray_spec.menu_on_left_click = request.menu_on_left_click;
  for (const auto& i : request.menu) tray_spec.menu.push_back({i.id, i.text});
  return shell::create_tray(tray_spec, request.default_icon ? icon_ : nullptr, std::move(on_activate));
}

std::optional<IconImage> GtkFacilities::default_window_icon() {
  if (!icon_) return std::nullopt;
  IconImage img;
  img.width = gdk_pixbuf_get_width(icon_);
  img.height = gdk_pixbuf_get_height(icon_);
  const int stride = gdk_pixbuf_get_rowstride(icon_);
  const guchar* pixels = gdk_pixbuf_read_pixels(icon_);
  img.rgba.reserve(static_cast<std::size_t>(img.width) * img.height * 4);
  for (int y = 0; y < img.height; ++y)
    img.rgba.append(reinterpret_cast<const char*>(pixels + static_cast<std::size_t>(y) * stride),
                    static_cast<std::size_t>(img.width) * 4);
  return img;
}

Status GtkFacilities::open_url(const std::string& url) { return platform::open_url(url); }

Autostart& GtkFacilities::autostart() {
  if (!autostart_) autostart_ = platform::make_autostart("Tovika");
  return *autostart_;
}

void GtkFacilities::exit(int code) {
  exit_code_ = code;
  for (GtkAppWindow* w : windows_) w->hide();
  gtk_main_quit();
}

void register_page_scheme(WebKitWebContext* context, const AssetStore& assets) {
  webkit_web_context_register_uri_scheme(context, "tovika", serve, const_cast<AssetStore*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tovika");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tovika");
}

}  // namespace tovika::shell
