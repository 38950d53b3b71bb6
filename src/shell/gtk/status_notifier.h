#pragma once
// A tray icon as a StatusNotifierItem (org.kde.StatusNotifierItem) with its menu as
// com.canonical.dbusmenu, on a session-bus connection of its own under the well-known name
// org.kde.StatusNotifierItem-<pid>-<n>. It registers with the org.kde.StatusNotifierWatcher
// whenever one appears on the bus (a panel started later, or restarted, still gets it).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/gtk/dbus_menu.h"

namespace tovika::shell {

struct StatusNotifierProperties {
  std::string id;         // the item's identity for hosts (they remember place and visibility by it)
  std::string title;      // the title and the tooltip
  std::string icon_name;  // a PNG named so in icon_theme_path ("" for none)
  std::string icon_theme_path;
  GdkPixbuf* pixmap = nullptr;  // the same picture as pixels (may be null; not kept)
  // Hosts that honour ItemIsMenu open the menu on a left click themselves; for the others the
  // item's Activate asks for it (on_menu_request).
  bool item_is_menu = true;
  std::vector<MenuEntry> menu;
};

class StatusNotifierItem {
 public:
  // What the item asks of its owner, on the main thread.
  struct Handlers {
    DbusMenu::Clicked on_menu_item;  // an item of the exported menu was clicked in a host
    // The host asked the item itself for its menu (Activate on a menu-only item, ContextMenu),
    // the pointer at x, y on the screen (0, 0 where the host did not say).
    std::function<void(int x, int y)> on_menu_request;
    // Whether the watcher was on the bus when the item first looked (called once).
    std::function<void(bool present)> on_first_look;
  };

  // Connects to the session bus at `bus_address`, takes the item's name and serves the item.
  static Result<std::unique_ptr<StatusNotifierItem>> create(const std::string& bus_address,
                                                            const StatusNotifierProperties& props, Handlers handlers);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // New title, picture and menu for the same item (hosts keep it where it is).
  void update(const StatusNotifierProperties& props, Handlers handlers);
  // A new title (and tooltip) and new texts for menu entries found by their ids (DbusMenu::set_texts);
  // the hosts are told. False, and nothing changed, when an id is not an entry's.
  bool update_texts(const std::string& title, const std::vector<MenuEntry>& texts);

  const std::string& bus_name() const { return bus_name_; }
  // Registered with the watcher now on the bus.
  bool registered() const { return registered_; }
  const DbusMenu& menu() const { return menu_; }

  static constexpr const char* kItemPath = "/StatusNotifierItem";
  static constexpr const char* kMenuPath = "/MenuBar";

 private:
  StatusNotifierItem() = default;
  void set_properties(const StatusNotifierProperties& props, Handlers handlers);
  void emit(const char* signal, GVariant* args = nullptr);
  void register_with_watcher();
  GVariant* property(std::string_view name) const;
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError** error, gpointer self);
  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);

  GDBusConnection* connection_ = nullptr;
  std::string bus_name_;
  guint registration_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  bool name_acquired_ = false;
  bool watcher_present_ = false;
  bool looked_ = false;
  bool registered_ = false;
  GCancellable* cancellable_ = nullptr;  // pending registration calls, cancelled with the item
  StatusNotifierProperties props_;
  GVariant* pixmaps_ = nullptr;  // a(iiay), ARGB32 in network byte order
  Handlers handlers_;
  DbusMenu menu_;
};

// The picture as the protocol's pixmap list: one entry, ARGB32, bytes in network order.
GVariant* status_notifier_pixmaps(GdkPixbuf* picture);

}  // namespace tovika::shell
