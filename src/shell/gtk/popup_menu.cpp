#include "shell/gtk/popup_menu.h"

#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/user_time.h"

namespace tovika::shell {

namespace {

struct ItemHandler {
  std::string id;
  std::shared_ptr<MenuCallback> on_activate;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  // The click on the item is the user's action for whatever window the item shows.
  user_actions().note(gtk_get_current_event_time(), g_get_monotonic_time());
  // Copies first: the callback may replace the very menu this item belongs to.
  const auto* handler = static_cast<ItemHandler*>(data);
  const std::string id = handler->id;
  const auto callback = handler->on_activate;
  if (callback && *callback) (*callback)(id);
}

void free_item_handler(gpointer data, GClosure*) { delete static_cast<ItemHandler*>(data); }

gboolean destroy_later(gpointer menu) {
  gtk_widget_destroy(GTK_WIDGET(menu));
  g_object_unref(menu);
  return G_SOURCE_REMOVE;
}

// A pop-up menu lives until it closes; it is destroyed after the picked item has run (GTK
// deactivates the menu before it activates the item).
void on_popup_deactivate(GtkMenuShell* menu, gpointer) { g_idle_add(destroy_later, g_object_ref(menu)); }

// Where no button press is at hand (a keyboard request, or none yet in this window), a press at
// the pointer's current position, so that GTK knows the device and the window to place the menu.
GdkEvent* pointer_event(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk_window || !pointer) return nullptr;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(gdk_window));
  event->button.send_event = TRUE;
  event->button.time = gtk_get_current_event_time();
  event->button.button = GDK_BUTTON_SECONDARY;
  double x = 0, y = 0;
  gdk_window_get_device_position_double(gdk_window, pointer, &x, &y, nullptr);
  event->button.x = x;
  event->button.y = y;
  int root_x = 0, root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  event->button.x_root = root_x;
  event->button.y_root = root_y;
  gdk_event_set_device(event, pointer);
  return event;
}

}  // namespace

GtkWidget* build_menu(const std::vector<MenuEntry>& items, MenuCallback on_activate) {
  auto callback = std::make_shared<MenuCallback>(std::move(on_activate));
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    // Plain labels: an underscore in a text is shown, not taken as a mnemonic.
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activate), new ItemHandler{item.id, callback},
                          free_item_handler, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    gtk_widget_show(entry);
  }
  return menu;
}

Status popup_menu(GtkWidget* window, const GdkEvent* trigger, const std::vector<MenuEntry>& items,
                  MenuCallback on_activate) {
  if (!window || !gtk_widget_get_realized(window) || !gtk_widget_get_visible(window))
    return Error{"the window is not shown"};
  if (items.empty()) return Error{"a menu needs at least one item"};

  GtkWidget* menu = build_menu(items, std::move(on_activate));
  gtk_menu_attach_to_widget(GTK_MENU(menu), window, nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(on_popup_deactivate), nullptr);

  GdkEvent* event = trigger ? gdk_event_copy(trigger) : pointer_event(window);
  if (!event) {
    gtk_widget_destroy(menu);
    return Error{"no pointer to place the menu at"};
  }
  gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
  gdk_event_free(event);
  if (!gtk_widget_get_visible(menu)) {
    gtk_widget_destroy(menu);
    return Error{"the menu could not be shown"};
  }
  return ok_status();
}

}  // namespace tovika::shell
