#include "shell/gtk/window_drag.h"

namespace tovika::shell {

WindowDrag::~WindowDrag() {
  if (watch_) g_source_remove(watch_);
  if (settle_) g_source_remove(settle_);
  if (press_) gdk_event_free(press_);
}

void WindowDrag::note_press(const GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return;
  if (press_) gdk_event_free(press_);
  press_ = gdk_event_copy(reinterpret_cast<const GdkEvent*>(event));
}

Status WindowDrag::start() {
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!press_ || !gw) return Error{"no primary button press to start a drag from"};
  // A drag started after the button went up would leave the window stuck to the pointer.
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
  GdkModifierType mask{};
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
    gdk_window_get_device_position(gw, pointer, nullptr, nullptr, &mask);
  if (!(mask & GDK_BUTTON1_MASK)) return Error{"the primary button is not held"};
  auto* press = reinterpret_cast<GdkEventButton*>(press_);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press->button), static_cast<gint>(press->x_root),
                             static_cast<gint>(press->y_root), press->time);
  // The window manager takes the pointer for the drag and the page never sees the release; hand
  // it one when the button goes up, so the page's own press-move-release logic completes.
  started_us_ = g_get_monotonic_time();
  if (!watch_) watch_ = g_timeout_add(16, watch_end, this);
  return ok_status();
}

gboolean WindowDrag::watch_end(gpointer self) {
  auto* d = static_cast<WindowDrag*>(self);
  GdkWindow* view_window = gtk_widget_get_window(d->view_);
  GdkSeat* seat = view_window ? gdk_display_get_default_seat(gdk_window_get_display(view_window)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) {
    d->watch_ = 0;
    return G_SOURCE_REMOVE;
  }
  GdkModifierType mask{};
  double x = 0, y = 0;
  gdk_window_get_device_position_double(view_window, pointer, &x, &y, &mask);
  const bool timed_out = g_get_monotonic_time() - d->started_us_ > 60 * G_USEC_PER_SEC;
  if ((mask & GDK_BUTTON1_MASK) && !timed_out) return G_SOURCE_CONTINUE;
  d->watch_ = 0;
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(view_window));
  release->button.send_event = TRUE;
  release->button.time = GDK_CURRENT_TIME;
  release->button.x = x;
  release->button.y = y;
  int ox = 0, oy = 0;
  gdk_window_get_origin(view_window, &ox, &oy);
  release->button.x_root = ox + x;
  release->button.y_root = oy + y;
  release->button.button = GDK_BUTTON_PRIMARY;
  release->button.state = static_cast<GdkModifierType>(mask | GDK_BUTTON1_MASK);
  gdk_event_set_device(release, pointer);
  gtk_widget_event(d->view_, release);
  gdk_event_free(release);
  // The window manager places the window as the drag ends; read its place a little later.
  if (d->on_end_ && !d->settle_) d->settle_ = g_timeout_add(150, settled, d);
  return G_SOURCE_REMOVE;
}

gboolean WindowDrag::settled(gpointer self) {
  auto* d = static_cast<WindowDrag*>(self);
  d->settle_ = 0;
  if (d->on_end_) d->on_end_();
  return G_SOURCE_REMOVE;
}

}  // namespace tovika::shell
