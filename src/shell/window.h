#pragma once
// What the dispatcher needs from a window and from the shell around it. The GTK backend implements
// these; the tests use recording fakes, so the whole protocol runs without a display.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "features/window_place.h"
#include "shell/hit_shape.h"

namespace tovika {
class Autostart;
}

namespace tovika::shell {

struct MenuEntry {
  std::string id;
  std::string text;
};

// The answer to a window operation that did not come from the only webview of a webview window.
inline constexpr std::string_view kNotAWindowError = "current webview is not a WebviewWindow";

// Called on the main thread with the id of the item the user picked.
using MenuCallback = std::function<void(const std::string& id)>;

// A kind of file a save dialog offers: its name as the dialog lists it ("CSV") and its patterns
// ("*.csv").
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
};

// What the system's save dialog asks: its title, the file name it proposes, the kinds of file.
struct SaveDialogRequest {
  std::string title;
  std::string file_name;
  std::vector<FileFilter> filters;
};

// Called once, on the main thread, when a save dialog closes: the chosen path (UTF-8), nothing when
// the user cancelled, or why no dialog could be shown.
using SavePathCallback = std::function<void(Result<std::optional<std::string>>)>;

// One webview window. Every method runs on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual bool is_visible() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  // Starts an OS move-drag from the last primary button press in this window.
  virtual Status start_dragging() = 0;
  // Inner size in logical pixels.
  virtual void set_size(int width, int height) = 0;
  // The shell's own always-on-top attribute.
  virtual void set_keep_above(bool on) = 0;
  // One pass of the topmost keeper: back above every other window, without taking the focus.
  virtual void assert_topmost() = 0;
  virtual void set_ignore_cursor_events(bool ignore) = 0;
  // Where the page draws something to click: the pointer passes through the rest of the window to
  // whatever is below. Empty: the whole window takes the pointer again. set_ignore_cursor_events(true)
  // wins while it holds. A backend that shapes the window from the pixels it shows (the GTK one
  // in software rendering) ignores this.
  virtual void set_hit_rects(const std::vector<HitRect>& rects) { (void)rects; }
  virtual void set_skip_taskbar(bool skip) = 0;
  // The title the desktop shows for the window (UTF-8).
  virtual void set_title(const std::string& title) = 0;
  virtual double scale_factor() const = 0;
  // Inner size in physical pixels.
  virtual std::pair<int, int> inner_size() const = 0;
  // The window's top-left corner in the desktop's logical pixels (the unit of
  // Facilities::monitors()); nullopt where the backend cannot tell.
  virtual std::optional<std::pair<int, int>> position() const { return std::nullopt; }
  // The window's outer size in the unit of position(): by default the inner size in logical pixels.
  virtual std::pair<int, int> desktop_size() const {
    const auto [w, h] = inner_size();
    const double scale = scale_factor() > 0 ? scale_factor() : 1.0;
    return {static_cast<int>(w / scale + 0.5), static_cast<int>(h / scale + 0.5)};
  }
  // Moves the window's top-left corner there (logical pixels); a no-op where the backend cannot
  // place windows.
  virtual void move_to(int x, int y) {
    (void)x;
    (void)y;
  }
  virtual Status popup_menu(const std::vector<MenuEntry>& items, MenuCallback on_activate) = 0;
  // Evaluates a script in the window's page; the result is ignored.
  virtual void run_script(const std::string& js) = 0;
  // Shows the system's save dialog for a file, modal to this window, and returns at once; `done`
  // gets the answer. Asking replaces (cancels) a dialog this window still shows.
  virtual void choose_save_path(const SaveDialogRequest& request, SavePathCallback done) {
    (void)request;
    done(Error{"this window cannot show a save dialog"});
  }
  // The system's handle of the window where the platform keeps windows topmost by handle (the HWND
  // on Windows), else null. Fixed for the window's life, so any thread may ask.
  virtual void* native_topmost_handle() const { return nullptr; }
};

// Moves work between threads: the main thread runs the event loop, the worker pool runs tasks.
class Executor {
 public:
  virtual ~Executor() = default;
  // Safe from any thread; the function runs on the main thread, in posting order.
  virtual void post_main(std::function<void()> fn) = 0;
  // Safe from any thread; the function runs on a worker thread.
  virtual void run_task(std::function<void()> fn) = 0;
};

struct TrayRequest {
  std::string id;
  std::string tooltip;
  std::vector<MenuEntry> menu;
  bool default_icon = false;
  bool menu_on_left_click = true;
};

struct IconImage {
  int width = 0;
  int height = 0;
  std::string rgba;  // width × height × 4 bytes, rows top to bottom
};

// Shell-wide facilities that are not tied to one window.
class Facilities {
 public:
  virtual ~Facilities() = default;
  virtual Status create_tray(const TrayRequest& request, MenuCallback on_activate) = 0;
  // Gives the existing tray icon `request.id` the request's tooltip and, for each of the request's
  // menu entries, that text for the item of the same id; the icon, the other items and what the
  // items do stay. An id the tray does not have (of the icon or of an item) is an error and
  // changes nothing.
  virtual Status update_tray(const TrayRequest& request) = 0;
  virtual std::optional<IconImage> default_window_icon() = 0;
  virtual Status open_url(const std::string& url) = 0;
  virtual Autostart& autostart() = 0;
  // The monitors now connected, in the desktop's logical pixels; empty where the backend cannot
  // tell (the windows then stay where they are).
  virtual std::vector<MonitorArea> monitors() const { return {}; }
  // Closes the windows, ends the event loop and the process with `code`. Main thread.
  virtual void exit(int code) = 0;
};

}  // namespace tovika::shell
