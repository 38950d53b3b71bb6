#include "shell/gtk/gtk_backend.h"

#include <libsoup/soup.h>

#include <cstring>

#include "shell/gtk/app_window.h"
#include "shell/gtk/tray_icon.h"

namespace tovika::shell {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetStore*>(data);
  std::string_view path =
      webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<ServedAsset> asset;
  static const std::string prefix = std::string(kPageOrigin) + "/";
  if (uri && std::string_view(uri).substr(0, prefix.size()) == prefix) asset = assets->load(path);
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
  const std::string type = content_type(asset->mime);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (asset->is_document)
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

GtkExecutor::GtkExecutor(unsigned workers)
    : queue_([this] { return g_idle_add_full(G_PRIORITY_DEFAULT, &GtkExecutor::drain, this, nullptr) != 0; }),
      pool_(std::in_place, workers) {}

GtkExecutor::~GtkExecutor() {
  // The workers finish their tasks first; what those post to the main thread is dropped with the
  // rest of the queue, and no source is left to run it on an executor that is gone.
  pool_.reset();
  while (g_source_remove_by_user_data(this)) {}
}

gboolean GtkExecutor::drain(gpointer self) {
  static_cast<GtkExecutor*>(self)->queue_.run();
  return G_SOURCE_REMOVE;
}

void GtkExecutor::run_task(std::function<void()> fn) { pool_->submit(std::move(fn)); }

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
  return shell::create_tray(request, request.default_icon ? icon_ : nullptr, std::move(on_activate));
}

Status GtkFacilities::update_tray(const TrayRequest& request) { return shell::update_tray(request); }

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

std::vector<MonitorArea> GtkFacilities::monitors() const {
  std::vector<MonitorArea> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    if (!m) continue;
    GdkRectangle g{}, wa{};
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &wa);
    if (g.width <= 0 || g.height <= 0) continue;
    // A work area outside its monitor (a stale or missing _NET_WORKAREA) counts as the whole monitor.
    if (wa.width <= 0 || wa.height <= 0 || wa.x < g.x || wa.y < g.y || wa.x + wa.width > g.x + g.width ||
        wa.y + wa.height > g.y + g.height)
      wa = g;
    const char* model = gdk_monitor_get_model(m);
    out.push_back(MonitorArea{{g.x, g.y, g.width, g.height},
                              {wa.x, wa.y, wa.width, wa.height},
                              static_cast<double>(gdk_monitor_get_scale_factor(m)),
                              model ? model : ""});
  }
  return out;
}

void GtkFacilities::exit(int code) {
  begin_exit(code);
  for (GtkAppWindow* w : windows_) w->hide();
  gtk_main_quit();
}

void register_page_scheme(WebKitWebContext* context, const AssetStore& assets) {
  webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(), serve,
                                         const_cast<AssetStore*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());
}

}  // namespace tovika::shell
