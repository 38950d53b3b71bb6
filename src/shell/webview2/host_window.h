#pragma once
// One top-level Win32 window hosting one WebView2 controller: the window attributes of the
// configuration, the page's messages, serving the bundle, the navigation rule and the window
// operations of shell::Window. Everything runs on the main thread.
#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.h"
#include "shell/webview2/page.h"
#include "shell/webview2/webview2.h"
#include "shell/window.h"

namespace tovika::shell {
class Shell;
}

namespace tovika::shell::webview2 {

inline constexpr wchar_t kHostWindowClass[] = L"com.orvane.app-window";

// Logical pixels to physical ones at `dpi` (96 = 100 %).
int scale_to_dpi(int logical, UINT dpi);

// Where the character stands in a pet window of `width` × `height` logical pixels before its page
// has said so: the box the page reports first for the widest and the tallest character at rest,
// with its breath, step and margin, rounded out to the page's grid (56, 176, 208 × 168 in the base
// 320 × 360), scaled with the window as the page scales the character.
HitRect character_box(int width, int height);

// At most `count` of something within any `period`: allow() answers whether one more may happen
// at `now` (and counts it when it may). Times never go backwards on the steady clock.
class EventLimit {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  EventLimit(std::size_t count, std::chrono::steady_clock::duration period) : count_(count), period_(period) {}
  bool allow(TimePoint now);

 private:
  std::size_t count_;
  std::chrono::steady_clock::duration period_;
  std::deque<TimePoint> times_;
};

// How often the engine may be started again after its browser process ended, and how often a page
// is reloaded after its renderer ended or stopped answering (the engine repeats that report every
// few seconds while it lasts).
inline constexpr std::size_t kBrowserRestarts = 3;
inline constexpr std::chrono::seconds kBrowserRestartPeriod{120};
inline constexpr std::size_t kRendererReloads = 3;
inline constexpr std::chrono::seconds kRendererReloadPeriod{60};
inline constexpr std::chrono::seconds kUnresponsiveReloadPeriod{15};

// The event the window's page gets when the system's move loop of start_dragging() has ended (the
// loop keeps the button's release from the page).
inline constexpr std::string_view kDragEndedEvent = "window-drag-ended";

class HostWindow final : public Window {
 public:
  // `owner`: the hidden main-thread window; windows without a taskbar button that are not tool
  // windows are owned by it.
  HostWindow(WindowConfig config, HWND owner, Shell& shell, Facilities& facilities, Executor& executor,
             const PageFiles& files, HICON icon);
  ~HostWindow() override;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Asks the environment for this window's controller; `on_failed` is called (main thread) with
  // the error when it cannot be made.
  void attach(ICoreWebView2Environment* environment, std::function<void(HRESULT, const char* step)> on_failed);
  // Process exit: the controller is closed and the window hidden.
  void close_for_exit();
  // The engine's browser process has ended and its controllers with it: the window is hidden and
  // its region cleared until attach() has given it a new controller and its page is loaded again
  // (then it is shown again if it was shown, with the character's box as its region).
  void suspend();
  // Called on the main thread, posted, when the browser process of `environment` has ended.
  void set_on_browser_exited(std::function<void(ICoreWebView2Environment*)> fn) { on_browser_exited_ = std::move(fn); }
  // Called on the main thread when the system's move loop of start_dragging() has ended.
  void set_on_drag_end(std::function<void()> fn) { on_drag_end_ = std::move(fn); }
  // Called on the main thread after the monitors or their work areas have changed.
  void set_on_monitors_changed(std::function<void()> fn) { on_monitors_changed_ = std::move(fn); }

  const std::string& label() const override { return config_.label; }
  bool is_visible() const override;
  void show() override;
  void hide() override;
  void unminimize() override;
  void focus() override;
  Status start_dragging() override;
  void set_size(int width, int height) override;
  void set_keep_above(bool on) override;
  void assert_topmost() override;
  void set_ignore_cursor_events(bool ignore) override;
  void set_hit_rects(const std::vector<HitRect>& rects) override;
  void set_skip_taskbar(bool skip) override;
  void set_title(const std::string& title) override;
  double scale_factor() const override;
  std::pair<int, int> inner_size() const override;
  // Virtual-screen coordinates and the outer size, in physical pixels (the unit of
  // Win32Facilities::monitors()).
  std::optional<std::pair<int, int>> position() const override;
  std::pair<int, int> desktop_size() const override;
  void move_to(int x, int y) override;
  Status popup_menu(const std::vector<MenuEntry>& items, MenuCallback on_activate) override;
  void run_script(const std::string& js) override;
  void choose_save_path(const SaveDialogRequest& request, SavePathCallback done) override;
  void* native_topmost_handle() const override { return hwnd_; }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
  // The controller asked for by attach() is there (or could not be made).
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  // The controller's background and the webview's settings.
  void configure_webview();
  // The page drawn at the window's scale (dpi / 96), whatever the user's text size.
  void pin_scale();
  // Registers the bridge script, then navigates to the window's page.
  void add_bridge();
  // One handler per webview event below.
  void subscribe();
  HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  // Top-level and frame navigations alike: only the program's own pages.
  static HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void fit_controller();
  // The move loop of start_dragging() has ended: the page is told, the place kept.
  void end_drag();
  // The outer size for an inner size in logical pixels at the window's DPI.
  SIZE outer_size(int width, int height) const;
  UINT dpi() const;
  // Makes the window's region the page's hit rectangles at the window's DPI (before the page's
  // first set, the character's box; no region after an empty set).
  void apply_hit_region();

  WindowConfig config_;
  Shell& shell_;
  Facilities& facilities_;
  Executor& executor_;
  const PageFiles& files_;
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  bool skip_taskbar_ = false;
  // The page's latest rectangles, logical pixels of the client area; empty: the whole window;
  // none yet: the character's box (a transparent window) or the whole window.
  std::optional<std::vector<HitRect>> hit_rects_;
  ICoreWebView2Environment* environment_ = nullptr;  // shared, held by the start function
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> webview_;
  std::function<void(HRESULT, const char*)> on_failed_;
  std::function<void()> on_drag_end_;
  std::function<void()> on_monitors_changed_;
  std::function<void(ICoreWebView2Environment*)> on_browser_exited_;
  bool dragging_ = false;        // inside the move loop that start_dragging() began
  bool suspended_ = false;       // waiting for a new controller after the browser process ended
  bool show_when_back_ = false;  // while suspended: whether the window is to be shown again
  EventLimit renderer_reloads_{kRendererReloads, kRendererReloadPeriod};
  EventLimit unresponsive_reloads_{1, kUnresponsiveReloadPeriod};
};

}  // namespace tovika::shell::webview2
