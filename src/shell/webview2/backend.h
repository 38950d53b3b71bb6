#pragma once
// The Win32 side of the shell: the main thread's hidden window (it runs what other threads post,
// in order, owns the tray icon and the windows that have no taskbar button), the shell-wide
// facilities and the default window icon.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend_facilities.h"
#include "shell/main_queue.h"
#include "shell/window.h"
#include "shell/worker_pool.h"

namespace tovika::shell::webview2 {

class HostWindow;

// Messages of the hidden main-thread window.
inline constexpr UINT kRunPosted = WM_APP + 1;
inline constexpr UINT kTrayCallback = WM_APP + 2;
inline constexpr UINT kTrayIconId = 1;
// The hidden window's timer that bounds the wait for the WebView2 environment (WM_TIMER's id).
inline constexpr UINT_PTR kEnvironmentTimer = 1;
// The hidden window's class; a test or a helper finds it with FindWindowExW by this name.
inline constexpr wchar_t kMainThreadClass[] = L"com.orvane.app-main";

class Win32Executor final : public Executor {
 public:
  // Creates the hidden window on the calling thread, which becomes the main thread.
  Win32Executor(unsigned workers, WNDPROC extra);
  ~Win32Executor() override;
  // Queued for the main thread (a message to the hidden window wakes the shared queue); never run
  // inline, also when called on the main thread.
  void post_main(std::function<void()> fn) override { queue_.post(std::move(fn)); }
  void run_task(std::function<void()> fn) override;

  HWND window() const { return window_; }
  // Runs what has been posted so far (the hidden window's procedure calls it).
  void run_posted() { queue_.run(); }

 private:
  HWND window_ = nullptr;
  MainQueue queue_;
  WorkerPool pool_;
};

// The default window icon decoded from its PNG: pixels for the page and an HICON for the windows
// and the tray.
struct DecodedIcon {
  IconImage image;
  HICON icon = nullptr;
};
std::optional<DecodedIcon> decode_icon(const unsigned char* png, std::size_t size);

class Win32Facilities final : public BackendFacilities {
 public:
  Win32Facilities(Win32Executor& executor, const unsigned char* icon_png, std::size_t icon_size);
  ~Win32Facilities() override;

  Status create_tray(const TrayRequest& request, MenuCallback on_activate) override;
  Status update_tray(const TrayRequest& request) override;
  std::optional<IconImage> default_window_icon() override;
  // Virtual-screen coordinates in physical pixels (the process is per-monitor DPI aware), with
  // each monitor's work area and its device name.
  std::vector<MonitorArea> monitors() const override;
  void exit(int code) override;

  HICON icon() const { return icon_ ? icon_->icon : nullptr; }
  void set_windows(std::vector<HostWindow*> windows) { windows_ = std::move(windows); }

  // The hidden window's messages that concern the facilities; true when handled.
  bool handle_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);

 private:
  bool add_tray_icon();
  // Takes the tray icon away, when there is one.
  void remove_tray_icon();
  void show_tray_menu();

  Win32Executor& executor_;
  std::optional<DecodedIcon> icon_;
  std::vector<HostWindow*> windows_;

  struct Tray {
    TrayRequest request;
    MenuCallback on_activate;
  };
  std::optional<Tray> tray_;
  UINT taskbar_created_ = 0;
};

// Pops up a menu of `items` at the pointer for `owner` and answers the picked item's index (none
// when the menu was dismissed). Runs a modal loop: call it from a posted task, never from inside a
// webview callback.
std::optional<std::size_t> track_menu(HWND owner, const std::vector<MenuEntry>& items);

}  // namespace tovika::shell::webview2
