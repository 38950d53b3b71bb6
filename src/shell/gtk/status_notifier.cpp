#include "shell/gtk/status_notifier.h"

#include <unistd.h>

#include <string_view>

#include "shell/gtk/dbus_interface.h"

namespace tovika::shell {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

constexpr const char* kIntrospection =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<signal name='NewTitle'/>"
    "<signal name='NewIcon'/>"
    "<signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/>"
    "<signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg type='s'/></signal>"
    "</interface></node>";

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

GVariant* status_notifier_pixmaps(GdkPixbuf* picture) {
  if (!picture || gdk_pixbuf_get_colorspace(picture) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(picture) != 8)
    return g_variant_ref_sink(no_pixmaps());
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const bool alpha = gdk_pixbuf_get_has_alpha(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  std::string argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<std::size_t>(x) * channels;
      argb += static_cast<char>(alpha ? p[3] : 0xff);
      argb += static_cast<char>(p[0]);
      argb += static_cast<char>(p[1]);
      argb += static_cast<char>(p[2]);
    }
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* entry = g_variant_new("(ii@ay)", width, height, bytes);
  return g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &entry, 1));
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(const std::string& bus_address,
                                                                       const StatusNotifierProperties& props,
                                                                       Handlers handlers) {
  GError* error = nullptr;
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(bus_address.c_str(),
                                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, &error);
  if (!connection) {
    std::string message = std::string("cannot connect to the session bus: ") + (error ? error->message : "?");
    g_clear_error(&error);
    return Error{message};
  }
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem);
  item->connection_ = connection;
  item->cancellable_ = g_cancellable_new();
  static int serial = 0;
  item->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  item->set_properties(props, std::move(handlers));

  static GDBusInterfaceInfo* const info = parse_interface(kIntrospection);
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  item->registration_ =
      g_dbus_connection_register_object(connection, kItemPath, info, &vtable, item.get(), nullptr, &error);
  if (item->registration_ == 0 || !item->menu_.export_on(connection, kMenuPath, &error)) {
    std::string message = std::string("cannot serve the tray icon: ") + (error ? error->message : "?");
    g_clear_error(&error);
    return Error{message};
  }
  item->name_owner_ = g_bus_own_name_on_connection(connection, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   on_name_acquired, nullptr, item.get(), nullptr);
  item->watcher_watch_ = g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                        on_watcher_appeared, on_watcher_vanished, item.get(), nullptr);
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_) g_bus_unown_name(name_owner_);
  menu_.unexport();
  if (connection_) {
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    // Hosts drop the item when its name leaves the bus, which closing the connection does at once.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  if (pixmaps_) g_variant_unref(pixmaps_);
}

void StatusNotifierItem::set_properties(const StatusNotifierProperties& props, Handlers handlers) {
  props_ = props;
  props_.pixmap = nullptr;
  if (pixmaps_) g_variant_unref(pixmaps_);
  pixmaps_ = status_notifier_pixmaps(props.pixmap);
  handlers_ = std::move(handlers);
  menu_.set_entries(props.menu, handlers_.on_menu_item);
}

void StatusNotifierItem::update(const StatusNotifierProperties& props, Handlers handlers) {
  // The first look is the first item's: said already, or still to come.
  handlers.on_first_look = std::move(handlers_.on_first_look);
  set_properties(props, std::move(handlers));
  emit("NewTitle");
  emit("NewIcon");
  emit("NewToolTip");
  emit("NewStatus", g_variant_new("(s)", "Active"));
}

bool StatusNotifierItem::update_texts(const std::string& title, const std::vector<MenuEntry>& texts) {
  if (!menu_.set_texts(texts)) return false;
  for (const auto& t : texts)
    for (auto& e : props_.menu)
      if (e.id == t.id) e.text = t.text;
  props_.title = title;
  emit("NewTitle");
  emit("NewToolTip");
  return true;
}

void StatusNotifierItem::emit(const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kInterface, signal, args, nullptr);
}

GVariant* StatusNotifierItem::property(std::string_view p) const {
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string(props_.id.c_str());
  if (p == "Title") return g_variant_new_string(props_.title.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconThemePath") return g_variant_new_string(props_.icon_theme_path.c_str());
  if (p == "IconName") return g_variant_new_string(props_.icon_name.c_str());
  if (p == "IconPixmap") return pixmaps_ ? g_variant_ref(pixmaps_) : no_pixmaps();
  if (p == "OverlayIconName" || p == "AttentionIconName" || p == "AttentionMovieName") return g_variant_new_string("");
  if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return no_pixmaps();
  if (p == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), props_.title.c_str(), "");
  if (p == "ItemIsMenu") return g_variant_new_boolean(props_.item_is_menu);
  if (p == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

GVariant* StatusNotifierItem::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                     GError** error, gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(property);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return value;
}

void StatusNotifierItem::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                 GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string_view m = method;
  gint32 x = 0, y = 0;
  if (m == "Activate" || m == "ContextMenu" || m == "SecondaryActivate") g_variant_get(params, "(ii)", &x, &y);
  // Answered first: the host waits for the reply, and the menu may grab the pointer.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A left click on an item that is only a menu opens the menu, as does a right click; the item has
  // nothing else to do on a click, a middle click or the wheel.
  const bool wants_menu = (m == "Activate" && item->props_.item_is_menu) || m == "ContextMenu";
  if (wants_menu && !item->props_.menu.empty() && item->handlers_.on_menu_request) {
    const auto request = item->handlers_.on_menu_request;  // may replace this item
    request(x, y);
  }
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->name_acquired_ = true;
  item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->watcher_present_ = true;
  if (!item->looked_) {
    item->looked_ = true;
    if (item->handlers_.on_first_look) item->handlers_.on_first_look(true);
  }
  item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->watcher_present_ = false;
  item->registered_ = false;
  if (!item->looked_) {
    item->looked_ = true;
    if (item->handlers_.on_first_look) item->handlers_.on_first_look(false);
  }
}

void StatusNotifierItem::register_with_watcher() {
  if (!name_acquired_ || !watcher_present_) return;
  g_dbus_connection_call(
      connection_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
          static_cast<StatusNotifierItem*>(self)->registered_ = true;
          return;
        }
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
          g_log("tovika", G_LOG_LEVEL_WARNING, "the tray host did not take the tray icon: %s", error->message);
        g_error_free(error);
      },
      this);
}

}  // namespace tovika::shell
