// The tray icon in XEmbed system trays: GTK's status icon, shown while no StatusNotifierWatcher is
// on the session bus.
#include "shell/gtk/xembed_tray.h"

#include "shell/gtk/user_time.h"

// GtkStatusIcon is deprecated in GTK 3 (and gone in GTK 4), and it is still the one GTK 3 way to
// be an XEmbed tray icon: this file is where the program uses it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tovika::shell {

namespace {
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
}

Result<std::unique_ptr<XembedTray>> XembedTray::create(const std::string& bus_address, MenuRequest menu) {
  std::unique_ptr<XembedTray> tray(new XembedTray);
  tray->menu_ = std::move(menu);
  tray->icon_ = G_OBJECT(gtk_status_icon_new());
  gtk_status_icon_set_title(GTK_STATUS_ICON(tray->icon_), "Tovika");
  g_signal_connect(tray->icon_, "activate", G_CALLBACK(on_activate), tray.get());
  g_signal_connect(tray->icon_, "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
  if (!bus_address.empty()) {
    GError* error = nullptr;
    tray->connection_ =
        g_dbus_connection_new_for_address_sync(bus_address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (!tray->connection_) {
      std::string message = std::string("cannot reach the session bus for the XEmbed tray icon: ") + error->message;
      g_error_free(error);
      return Error{message};
    }
    // Until the bus has answered, a watcher is assumed: no icon flashes up in a tray that is about
    // to get the StatusNotifierItem.
    tray->watcher_present_ = true;
    tray->watcher_watch_ =
        g_bus_watch_name_on_connection(tray->connection_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                       on_watcher_vanished, tray.get(), nullptr);
  }
  gtk_status_icon_set_visible(GTK_STATUS_ICON(tray->icon_), !tray->watcher_present_);
  return tray;
}

XembedTray::~XembedTray() {
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (connection_) {
    g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
    g_object_unref(connection_);
  }
  if (icon_) {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(GTK_STATUS_ICON(icon_), FALSE);
    g_object_unref(icon_);
  }
}

void XembedTray::update(GdkPixbuf* icon, const std::string& tooltip, bool menu_on_left_click) {
  auto* status_icon = GTK_STATUS_ICON(icon_);
  if (icon)
    gtk_status_icon_set_from_pixbuf(status_icon, icon);
  else
    gtk_status_icon_set_from_icon_name(status_icon, "tovika");
  gtk_status_icon_set_tooltip_text(status_icon, tooltip.c_str());
  menu_on_left_click_ = menu_on_left_click;
}

void XembedTray::set_tooltip(const std::string& tooltip) {
  gtk_status_icon_set_tooltip_text(GTK_STATUS_ICON(icon_), tooltip.c_str());
}

std::string XembedTray::tooltip() const {
  gchar* text = gtk_status_icon_get_tooltip_text(GTK_STATUS_ICON(icon_));
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

bool XembedTray::offered() const { return gtk_status_icon_get_visible(GTK_STATUS_ICON(icon_)); }

bool XembedTray::embedded() const { return gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon_)); }

void XembedTray::set_watcher_present(bool present) {
  watcher_present_ = present;
  gtk_status_icon_set_visible(GTK_STATUS_ICON(icon_), !present);
}

void XembedTray::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  static_cast<XembedTray*>(self)->set_watcher_present(true);
}

void XembedTray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<XembedTray*>(self)->set_watcher_present(false);
}

void XembedTray::on_activate(GObject*, gpointer self) {
  auto* tray = static_cast<XembedTray*>(self);
  if (tray->menu_on_left_click_) tray->popup(1, gtk_get_current_event_time());
}

void XembedTray::on_popup_menu(GObject*, guint button, guint time, gpointer self) {
  static_cast<XembedTray*>(self)->popup(button, time);
}

void XembedTray::popup(guint button, guint32 time) {
  // The click on the icon is the user's action for a window an item of the menu shows.
  user_actions().note(time, g_get_monotonic_time());
  GtkMenu* menu = menu_ ? menu_() : nullptr;
  if (!menu) return;
  gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon_, button, time);
}

}  // namespace tovika::shell

G_GNUC_END_IGNORE_DEPRECATIONS
