#pragma once
// The tray icon (StatusNotifierItem, and a GTK status icon for XEmbed system trays while no
// StatusNotifierWatcher is on the bus).
#include <gtk/gtk.h>

#include "base/result.h"
#include "shell/window.h"

namespace tovika::shell {

// Creates the tray icon `request.id`, or gives the existing one the new title, picture and menu,
// with `icon` (may be null; the request's `default_icon` is the caller's to turn into it). With no
// tray host on the desktop yet the icon appears when one starts, and one log record says so. A left
// click opens the menu on every host when `menu_on_left_click` is set. A picked item is the user's
// action for a window it shows (user_time.h). Main thread only.
Status create_tray(const TrayRequest& request, GdkPixbuf* icon, MenuCallback on_activate);

}  // namespace tovika::shell
