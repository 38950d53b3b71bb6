#pragma once
// Menus popped up at the pointer.
#include <gtk/gtk.h>

#include <vector>

#include "base/result.h"
#include "shell/window.h"

namespace tovika::shell {

// Pops a menu of `items` up at the pointer over `window`; `trigger` is the last button event the
// window received (GTK needs one to place the menu). Main thread only.
Status popup_menu(GtkWidget* window, const GdkEvent* trigger, const std::vector<MenuEntry>& items,
                  MenuCallback on_activate);

// A new menu of `items`, each with a plain label, calling `on_activate` with the item's id. A
// picked item is the user's action for a window it shows (user_time.h).
GtkWidget* build_menu(const std::vector<MenuEntry>& items, MenuCallback on_activate);

}  // namespace tovika::shell
