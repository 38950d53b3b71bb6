#pragma once
// The tray icon (StatusNotifierItem, and a GTK status icon for XEmbed system trays while no
// StatusNotifierWatcher is on the bus).
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "base/result.h"
#include "shell/window.h"

namespace tovika::shell {

// Creates the tray icon `request.id`, or gives the existing one the new title, picture and menu,
// with `icon` (may be null; the request's `default_icon` is the caller's to turn into it). With no
// tray host on the desktop yet the icon appears when one starts, and one log record says so. A left
// click opens the menu on every host when `menu_on_left_click` is set. A picked item is the user's
// action for a window it shows (user_time.h). Main thread only.
Status create_tray(const TrayRequest& request, GdkPixbuf* icon, MenuCallback on_activate);

// New texts for the tray icon `request.id` in place (Facilities::update_tray): its tooltip on both
// kinds of tray and the texts of the menu items the request names; the items keep their ids
// (dbusmenu ones included) and actions. Main thread only.
Status update_tray(const TrayRequest& request);

// The tooltip of the tray icon's XEmbed icon, when it has one (tests).
std::optional<std::string> xembed_tooltip(const std::string& tray_id);

}  // namespace tovika::shell
