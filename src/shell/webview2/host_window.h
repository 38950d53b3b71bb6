#pragma once
// One top-level Win32 window hosting one WebView2 controller: the window attributes of the
// configuration, the page's messages, serving the bundle, the navigation rule and the window
// operations of shell::Window. Everything runs on the main thread.
#include <windows.h>

#include <functional>
#include <string>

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
  // The controller's background and the webview's settings and bridge script.
  void configure_webview();
  // One handler per webview event below.
  void subscribe();
  HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  // Top-level and frame navigations alike: only the program's own pages.
  static HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void fit_controller();
  // The outer size for an inner size in logical pixels at the window's DPI.
  SIZE outer_size(int width, int height) const;
  UINT dpi() const;
  // Makes the window's region the page's hit rectangles at the window's DPI (no region while
  // there are none).
  void apply_hit_region();

  WindowConfig config_;
  Shell& shell_;
  Facilities& facilities_;
  Executor& executor_;
  const PageFiles& files_;
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  bool skip_taskbar_ = false;
  std::vector<HitRect> hit_rects_;                   // logical pixels of the client area; empty = the whole window
  ICoreWebView2Environment* environment_ = nullptr;  // shared, held by the start function
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> webview_;
  std::function<void(HRESULT, const char*)> on_failed_;
  std::function<void()> on_drag_end_;
  std::function<void()> on_monitors_changed_;
};

}  // namespace tovika::shell::webview2
