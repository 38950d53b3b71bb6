#pragma once
// Menus popped up at the pointer and the tray icon (StatusNotifierItem).
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/result.h"

namespace tovika::shell {

struct MenuItemSpec {
  std::string id;
  std::string text;
};

// Called on the main thread with the id of the item the user picked.
using MenuActivate = std::function<void(const std::string& id)>;

// Pops a menu of `items` up at the pointer over `window`; `trigger` is the last button event the
// window received (GTK needs one to place the menu). Main thread only.
Status popup_menu(GtkWidget* window, const GdkEvent* trigger, const std::vector<MenuItemSpec>& items,
                  MenuActivate on_activate);

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<MenuItemSpec> menu;
  bool menu_on_left_click = true;
};

// Creates (or replaces) the tray icon `tray_spec.id` with `icon` (may be null). With no tray host on the
// desktop the icon stays invisible and one log record says so. Main thread only.
Status create_tray(const TraySpec& tray_spec, GdkPixbuf* icon, MenuActivate on_activate);

}  // namespace tovika::shell
