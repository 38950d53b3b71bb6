#pragma once
// The tray icon for panels that speak only the older XEmbed system-tray protocol (i3bar, polybar,
// tint2, trayer, LXDE's panel): a GTK status icon with the same picture, tooltip and menu as the
// StatusNotifierItem. It is shown only while no org.kde.StatusNotifierWatcher is on the session
// bus, so a desktop shows one icon: the StatusNotifierItem where a watcher is, this one elsewhere
// (it appears once an XEmbed tray manager owns the screen's system-tray selection, which GTK
// watches for). It moves to the StatusNotifierItem when a watcher appears and back when it goes.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace tovika::shell {

class XembedTray {
 public:
  // What the icon asks of its owner, on the main thread: the tray's menu, popped up at the icon
  // by a right click, and by a left click when `menu_on_left_click`.
  using MenuRequest = std::function<GtkMenu*()>;

  // Watches the StatusNotifierWatcher on the session bus at `bus_address` ("" when there is no
  // session bus: the icon is then always the XEmbed one).
  static Result<std::unique_ptr<XembedTray>> create(const std::string& bus_address, MenuRequest menu);
  ~XembedTray();
  XembedTray(const XembedTray&) = delete;
  XembedTray& operator=(const XembedTray&) = delete;

  // The picture (may be null), the tooltip and what a left click does.
  void update(GdkPixbuf* icon, const std::string& tooltip, bool menu_on_left_click);
  // A new tooltip only.
  void set_tooltip(const std::string& tooltip);
  std::string tooltip() const;

  // Offered to the desktop now: no watcher is on the bus (or there is no bus).
  bool offered() const;
  // Shown in an XEmbed tray now.
  bool embedded() const;

 private:
  XembedTray() = default;
  void set_watcher_present(bool present);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_activate(GObject*, gpointer self);
  static void on_popup_menu(GObject*, guint button, guint time, gpointer self);
  void popup(guint button, guint32 time);

  GObject* icon_ = nullptr;  // the GtkStatusIcon
  GDBusConnection* connection_ = nullptr;
  guint watcher_watch_ = 0;
  bool watcher_present_ = false;
  bool menu_on_left_click_ = true;
  MenuRequest menu_;
};

}  // namespace tovika::shell
