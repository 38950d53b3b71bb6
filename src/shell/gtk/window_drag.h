#pragma once
// Moving a window with the pointer from a press of the primary button, as its title bar would:
// the window manager moves it while the button is held.
#include <gtk/gtk.h>

#include <functional>
#include <utility>

#include "shell/window.h"

namespace tovika::shell {

class WindowDrag {
 public:
  // Drags `window` from presses on `view`, its content; both must outlive this.
  WindowDrag(GtkWidget* window, GtkWidget* view) : window_(window), view_(view) {}
  ~WindowDrag();
  WindowDrag(const WindowDrag&) = delete;
  WindowDrag& operator=(const WindowDrag&) = delete;

  // Keeps a press of the primary button on the view: a drag starts from the latest one.
  void note_press(const GdkEventButton* event);
  // Hands the window to the window manager while the primary button is still held.
  Status start();
  // Called on the main thread once a drag has ended and the window manager has had a moment to
  // place the window.
  void set_on_end(std::function<void()> fn) { on_end_ = std::move(fn); }

 private:
  static gboolean watch_end(gpointer self);
  static gboolean settled(gpointer self);

  GtkWidget* window_;
  GtkWidget* view_;
  GdkEvent* press_ = nullptr;
  guint watch_ = 0;  // polls for the end of a drag
  gint64 started_us_ = 0;
  std::function<void()> on_end_;
  guint settle_ = 0;
};

}  // namespace tovika::shell
