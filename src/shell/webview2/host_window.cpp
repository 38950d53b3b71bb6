#include "shell/webview2/host_window.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

#include "platform/open_url.h"
#include "platform/win32/text.h"
#include "shell/shell.h"
#include "shell/webview2/backend.h"
#include "shell/webview2/com_handler.h"
#include "shell/webview2/logging.h"
#include "shell/webview2/save_dialog.h"

namespace tovika::shell::webview2 {

namespace {

using platform::win32::to_utf16;
using platform::win32::to_utf8;

std::string take_string(LPWSTR s) {
  if (!s) return {};
  std::string out = to_utf8(s);
  CoTaskMemFree(s);
  return out;
}

ATOM register_class(WNDPROC proc) {
  static ATOM atom = 0;
  if (atom) return atom;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kHostWindowClass;
  atom = RegisterClassExW(&wc);
  return atom;
}

// The shell's taskbar-list interface, made once on the main thread.
ITaskbarList* taskbar_list() {
  static ITaskbarList* list = [] {
    ITaskbarList* l = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void**>(&l))))
      return static_cast<ITaskbarList*>(nullptr);
    if (FAILED(l->HrInit())) {
      l->Release();
      return static_cast<ITaskbarList*>(nullptr);
    }
    return l;
  }();
  return list;
}

// Subscribes `fn` to one event of the webview (`add`, one of its add_… methods): it is called with
// the event's arguments. The subscription lasts as long as the webview.
template <class Iface, class F>
void listen(ICoreWebView2* webview, HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Iface*, EventRegistrationToken*),
            const IID& iid, F fn) {
  EventRegistrationToken token{};
  (webview->*add)(handler<Iface>(iid, [fn](ICoreWebView2*, auto* args) -> HRESULT { return fn(args); }).get(), &token);
}

}  // namespace

int scale_to_dpi(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi ? dpi : 96), 96); }

HitRect character_box(int width, int height) {
  // The base box in the base window; each edge scaled and rounded outward.
  constexpr int kBaseWidth = 320, kBaseHeight = 360;
  constexpr int kLeft = 56, kTop = 176, kRight = 264, kBottom = 344;
  const auto down = [](int v, int num, int den) { return static_cast<int>(static_cast<long long>(v) * num / den); };
  const auto up = [](int v, int num, int den) {
    return static_cast<int>((static_cast<long long>(v) * num + den - 1) / den);
  };
  width = std::max(width, 1);
  height = std::max(height, 1);
  const int left = down(width, kLeft, kBaseWidth), top = down(height, kTop, kBaseHeight);
  const int right = std::min(width, up(width, kRight, kBaseWidth));
  const int bottom = std::min(height, up(height, kBottom, kBaseHeight));
  return HitRect{left, top, std::max(right - left, 1), std::max(bottom - top, 1)};
}

HostWindow::HostWindow(WindowConfig config, HWND owner, Shell& shell, Facilities& facilities, Executor& executor,
                       const PageFiles& files, HICON icon)
    : config_(std::move(config)),
      shell_(shell),
      facilities_(facilities),
      executor_(executor),
      files_(files),
      owner_(owner),
      skip_taskbar_(config_.skip_taskbar) {
  register_class(&HostWindow::window_proc);
  DWORD style = 0;
  DWORD ex = 0;
  if (config_.decorated) {
    style = WS_OVERLAPPEDWINDOW;
    if (!config_.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  } else {
    style = WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU;
    if (config_.resizable) style |= WS_THICKFRAME;
  }
  // A transparent page draws straight into the window: no redirection surface behind it.
  if (config_.transparent) ex |= WS_EX_NOREDIRECTIONBITMAP;
  if (config_.keep_above) ex |= WS_EX_TOPMOST;
  // No taskbar button: a frameless window is a tool window; a framed one keeps its ordinary title
  // bar and is owned by the hidden main-thread window instead.
  HWND parent = nullptr;
  if (skip_taskbar_) {
    if (config_.decorated)
      parent = owner_;
    else
      ex |= WS_EX_TOOLWINDOW;
  }
  const UINT system_dpi = GetDpiForSystem();
  RECT r{0, 0, scale_to_dpi(config_.width, system_dpi), scale_to_dpi(config_.height, system_dpi)};
  AdjustWindowRectExForDpi(&r, style, FALSE, ex, system_dpi);
  hwnd_ = CreateWindowExW(ex, kHostWindowClass, to_utf16(config_.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                          r.right - r.left, r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) return;
  // The monitor the window landed on may have another scale than the system's.
  const SIZE s = outer_size(config_.width, config_.height);
  SetWindowPos(hwnd_, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A transparent window takes the pointer only where the character stands, until its page says
  // where it draws (not the whole window: its empty corners would take clicks meanwhile).
  apply_hit_region();
  if (icon) {
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  if (config_.visible) ShowWindow(hwnd_, SW_SHOW);
}

HostWindow::~HostWindow() {
  if (controller_) controller_->Close();
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

UINT HostWindow::dpi() const {
  const UINT d = hwnd_ ? GetDpiForWindow(hwnd_) : 0;
  return d ? d : GetDpiForSystem();
}

SIZE HostWindow::outer_size(int width, int height) const {
  const UINT d = dpi();
  RECT r{0, 0, scale_to_dpi(width, d), scale_to_dpi(height, d)};
  AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), d);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

LRESULT CALLBACK HostWindow::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* created = static_cast<HostWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) return self->handle(msg, wparam, lparam);
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT HostWindow::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CLOSE:
      // The close rule: hidden, never destroyed; the page lives on.
      shell_.close_requested(*this);
      return 0;
    case WM_SIZE:
      fit_controller();
      // The character's box follows the window's size until the page reports its own.
      if (!hit_rects_ && config_.transparent) apply_hit_region();
      break;
    case WM_MOVE:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_EXITSIZEMOVE:
      // Sent once as the modal move loop ends, however it ends (release, Esc, capture taken away),
      // with the window at its final place; WM_CAPTURECHANGED also comes for captures that are
      // not the drag's, and before an Esc has put the window back.
      if (dragging_) end_drag();
      break;
    case WM_SHOWWINDOW:
      if (controller_) controller_->put_IsVisible(wparam ? TRUE : FALSE);
      break;
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case WM_ACTIVATE:
      // Activated again (Alt+Tab, a click on the title bar) while the focus was left inside the
      // webview's own child window: the host gets no WM_SETFOCUS then, yet the page must take
      // keys at once.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && controller_)
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      // The page's rectangles stay the same logical pixels: their region follows the new scale.
      apply_hit_region();
      pin_scale();
      return 0;
    }
    case WM_DISPLAYCHANGE:
      // A monitor added, removed or resized: posted, so the system has settled its layout.
      if (on_monitors_changed_) executor_.post_main(on_monitors_changed_);
      break;
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETWORKAREA && on_monitors_changed_) executor_.post_main(on_monitors_changed_);
      break;
    case WM_GETMINMAXINFO:
      if (config_.min_width > 0 || config_.min_height > 0) {
        const SIZE s = outer_size(config_.min_width, config_.min_height);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = s.cx;
        info->ptMinTrackSize.y = s.cy;
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if (config_.transparent) return 1;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wparam, lparam);
}

void HostWindow::fit_controller() {
  if (!controller_) return;
  RECT r{};
  GetClientRect(hwnd_, &r);
  controller_->put_Bounds(r);
}

void HostWindow::attach(ICoreWebView2Environment* environment,
                        std::function<void(HRESULT, const char* step)> on_failed) {
  environment_ = environment;
  on_failed_ = std::move(on_failed);
  auto done = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT result, ICoreWebView2Controller* controller) { return on_controller(result, controller); });
  // A transparent page is transparent from its first frame: a background set only once the
  // controller exists shows one white frame before it. Runtimes without controller options get
  // it after creation (configure_webview).
  if (config_.transparent) {
    auto e10 = Com<ICoreWebView2Environment>::share(environment)
                   .query<ICoreWebView2Environment10>(IID_ICoreWebView2Environment10);
    Com<ICoreWebView2ControllerOptions> options;
    if (e10 && SUCCEEDED(e10->CreateCoreWebView2ControllerOptions(options.put())) && options) {
      if (auto o3 = options.query<ICoreWebView2ControllerOptions3>(IID_ICoreWebView2ControllerOptions3)) {
        o3->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
        const HRESULT hr = e10->CreateCoreWebView2ControllerWithOptions(hwnd_, options.get(), done.get());
        if (FAILED(hr) && on_failed_) on_failed_(hr, "CreateCoreWebView2ControllerWithOptions");
        return;
      }
    }
  }
  const HRESULT hr = environment->CreateCoreWebView2Controller(hwnd_, done.get());
  if (FAILED(hr) && on_failed_) on_failed_(hr, "CreateCoreWebView2Controller");
}

HRESULT HostWindow::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    if (on_failed_) on_failed_(FAILED(result) ? result : E_POINTER, "the controller");
    return S_OK;
  }
  controller_ = Com<ICoreWebView2Controller>::share(controller);
  if (FAILED(controller_->get_CoreWebView2(webview_.put())) || !webview_) {
    if (on_failed_) on_failed_(E_NOINTERFACE, "the controller's webview");
    return S_OK;
  }
  configure_webview();
  pin_scale();
  subscribe();
  fit_controller();
  controller_->put_IsVisible(IsWindowVisible(hwnd_) ? TRUE : FALSE);
  add_bridge();
  return S_OK;
}

// The page is loaded only once the bridge is registered: a document created before that would run
// without `window.webkit.messageHandlers.tovika` and could never reach the core.
void HostWindow::add_bridge() {
  auto done = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [this, webview = webview_](HRESULT result, LPCWSTR) -> HRESULT {
        // A completion for a webview this window no longer has (the engine was started again).
        if (webview.get() != webview_.get()) return S_OK;
        if (FAILED(result)) {
          if (on_failed_) on_failed_(result, "AddScriptToExecuteOnDocumentCreated");
          return S_OK;
        }
        webview_->Navigate(to_utf16(page_url(kOrigin, config_)).c_str());
        if (suspended_) {
          // Back after the engine started again: the character's box until the page reports.
          suspended_ = false;
          apply_hit_region();
          if (show_when_back_) ShowWindow(hwnd_, SW_SHOW);
        }
        return S_OK;
      });
  const HRESULT hr =
      webview_->AddScriptToExecuteOnDocumentCreated(to_utf16(bridge_script(config_.label)).c_str(), done.get());
  if (FAILED(hr) && on_failed_) on_failed_(hr, "AddScriptToExecuteOnDocumentCreated");
}

// The engine would draw the page at the monitor's scale times the user's text size, while the
// window's size and region follow the monitor's scale alone: at a text size above 100 % the pet
// would be cut off and its hit areas misplaced. Pinned to the window's own scale, the page's
// devicePixelRatio is the scale the window's sizes are made with.
void HostWindow::pin_scale() {
  if (!controller_) return;
  auto c3 = controller_.query<ICoreWebView2Controller3>(IID_ICoreWebView2Controller3);
  if (!c3) return;
  c3->put_ShouldDetectMonitorScaleChanges(FALSE);
  c3->put_RasterizationScale(scale_factor());
}

void HostWindow::configure_webview() {
  if (config_.transparent) {
    // Alpha 0 is the only transparent value the controller accepts.
    if (auto c2 = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
      COREWEBVIEW2_COLOR clear{0, 0, 0, 0};
      c2->put_DefaultBackgroundColor(clear);
    }
  }
  Com<ICoreWebView2Settings> settings;
  if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    // No browser behaviour in the program's windows: no default context menu (the page's
    // contextmenu event still fires, and the pet's menu is the page's own), no reload, print or
    // find keys, no pinch zoom, no swipe back and forth. A runtime too old for one of these
    // interfaces has none of that feature's settings to change.
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    if (auto s3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
      s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    if (auto s5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) s5->put_IsPinchZoomEnabled(FALSE);
    if (auto s6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6))
      s6->put_IsSwipeNavigationEnabled(FALSE);
  }
}

void HostWindow::subscribe() {
  ICoreWebView2* w = webview_.get();
  // Every request is answered here: the bundle for the program's origin, a refusal for anything
  // else, so nothing the page asks for reaches the network.
  w->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  listen(w, &ICoreWebView2::add_WebResourceRequested, IID_ICoreWebView2WebResourceRequestedEventHandler,
         [this](ICoreWebView2WebResourceRequestedEventArgs* args) { return on_web_resource_requested(args); });
  listen(w, &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
         &HostWindow::on_navigation_starting);
  listen(w, &ICoreWebView2::add_FrameNavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
         &HostWindow::on_navigation_starting);
  listen(w, &ICoreWebView2::add_NewWindowRequested, IID_ICoreWebView2NewWindowRequestedEventHandler,
         [this](ICoreWebView2NewWindowRequestedEventArgs* args) { return on_new_window_requested(args); });
  listen(w, &ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
         [this](ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message_received(args); });
  listen(w, &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler,
         [this](ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(args); });
}

HRESULT HostWindow::on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Com<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR uri = nullptr;
  LPWSTR method = nullptr;
  request->get_Uri(&uri);
  request->get_Method(&method);
  const PageResponse r = respond(files_, take_string(uri), take_string(method));
  Com<IStream> body = Com<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(r.body.data()), static_cast<UINT>(r.body.size())));
  Com<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), r.status, to_utf16(r.reason).c_str(),
                                                        to_utf16(r.headers).c_str(), response.put())) &&
      response)
    args->put_Response(response.get());
  return S_OK;
}

HRESULT HostWindow::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  if (!is_own_url(take_string(uri))) args->put_Cancel(TRUE);
  return S_OK;
}

// No second webview ever opens: a link the user asked to open elsewhere (target "_blank", Ctrl or
// Shift held) goes to the system's handler when its scheme is allowed.
HRESULT HostWindow::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  LPWSTR uri = nullptr;
  BOOL user = FALSE;
  args->get_Uri(&uri);
  args->get_IsUserInitiated(&user);
  const std::string url = take_string(uri);
  // The system's handler is started from the loop, not inside the engine's event.
  if (user && platform::url_scheme_allowed(url)) executor_.post_main([this, url] { (void)facilities_.open_url(url); });
  return S_OK;
}

HRESULT HostWindow::on_web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  args->get_Source(&source);
  // Only the program's own pages speak to the core.
  if (!is_own_url(take_string(source))) return S_OK;
  LPWSTR json = nullptr;
  if (FAILED(args->get_WebMessageAsJson(&json))) return S_OK;
  auto envelope = parse_envelope(take_string(json));
  if (!envelope) return S_OK;
  // The command runs from the loop, in the order the messages came: what it does (open a link
  // with the system's handler, start a modal loop) never runs inside the engine's event.
  executor_.post_main([this, webview = webview_, id = envelope->id, message = std::move(envelope->message)] {
    shell_.handle_message(this, message, [webview, id](Json reply) {
      webview->PostWebMessageAsJson(to_utf16(reply_envelope(id, reply)).c_str());
    });
  });
  return S_OK;
}

bool EventLimit::allow(TimePoint now) {
  while (!times_.empty() && now - times_.front() >= period_) times_.pop_front();
  if (times_.size() >= count_) return false;
  times_.push_back(now);
  return true;
}

HRESULT HostWindow::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  log(platform::LogLevel::Warn, "tovika::webview2",
      "a process of the engine of window " + config_.label + " failed (kind " + std::to_string(kind) + ")");
  const auto now = std::chrono::steady_clock::now();
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The controllers of the whole environment are closed for good: the start function makes a
      // new environment and gives every window a new controller (posted: every window hears of
      // the same exit, and nothing is started again inside the engine's event).
      if (on_browser_exited_) executor_.post_main([fn = on_browser_exited_, e = environment_] { fn(e); });
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      // A crashed page comes back instead of leaving an empty window; one that crashes on every
      // load is not reloaded for ever.
      if (renderer_reloads_.allow(now)) webview_->Reload();
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // Reported again every few seconds while the page hangs: one reload, then time to load.
      if (unresponsive_reloads_.allow(now)) webview_->Reload();
      break;
    default:
      // The engine starts its other processes (GPU, utilities, frames) again by itself.
      break;
  }
  return S_OK;
}

void HostWindow::suspend() {
  if (!suspended_) show_when_back_ = IsWindowVisible(hwnd_) != FALSE;
  suspended_ = true;
  // No invisible topmost box that eats clicks while the engine starts again.
  ShowWindow(hwnd_, SW_HIDE);
  hit_rects_.reset();
  SetWindowRgn(hwnd_, nullptr, TRUE);
  controller_ = nullptr;
  webview_ = nullptr;
  environment_ = nullptr;
}

void HostWindow::close_for_exit() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  if (controller_) controller_->Close();
  controller_ = nullptr;
  webview_ = nullptr;
}

// While the engine starts again the window stays hidden; what is asked meanwhile is done once it
// is back.
bool HostWindow::is_visible() const { return suspended_ ? show_when_back_ : IsWindowVisible(hwnd_) != FALSE; }

void HostWindow::show() {
  if (suspended_)
    show_when_back_ = true;
  else
    ShowWindow(hwnd_, SW_SHOW);
}

void HostWindow::hide() {
  if (suspended_)
    show_when_back_ = false;
  else
    ShowWindow(hwnd_, SW_HIDE);
}

void HostWindow::unminimize() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
}

void HostWindow::focus() {
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

Status HostWindow::start_dragging() {
  // A drag started after the button went up would leave the window stuck to the pointer.
  const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if (!(GetAsyncKeyState(primary) & 0x8000)) return Error{"the primary button is not held"};
  // The system's move loop is modal: it starts after the page's call has been answered.
  // The window lives as long as the process.
  executor_.post_main([this] {
    POINT pt{};
    GetCursorPos(&pt);
    ReleaseCapture();
    dragging_ = true;
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
    // The move loop has ended by now. WM_EXITSIZEMOVE has ended the drag, unless the loop never
    // began (the button was up again before it could).
    if (dragging_) end_drag();
  });
  return ok_status();
}

void HostWindow::end_drag() {
  dragging_ = false;
  // The loop took the button's release: without a word the page would still be dragging, and
  // would take the next click for the end of this drag.
  shell_.emit(kDragEndedEvent, nullptr, config_.label);
  if (on_drag_end_) on_drag_end_();
}

void HostWindow::set_size(int width, int height) {
  const SIZE s = outer_size(width, height);
  SetWindowPos(hwnd_, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostWindow::set_keep_above(bool on) {
  SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void HostWindow::assert_topmost() {
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

// The extended style alone. A window hosting WebView2 is never made layered: a layered-window
// attribute call on it breaks the webview's drawing (a transparent page turns into an opaque white
// sheet), and the pet must stay drawn while it lets the pointer through.
void HostWindow::set_ignore_cursor_events(bool ignore) {
  LONG_PTR ex = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  if (ignore == ((ex & WS_EX_TRANSPARENT) != 0)) return;
  ex = ignore ? (ex | WS_EX_TRANSPARENT) : (ex & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT));
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex);
}

// The webview's child windows take every click on the page, transparent pixels included, and
// WebView2 offers no pass-through; a window region is what Windows hit-tests before any child
// window is asked, so clicks outside it reach whatever is below. The region clips the drawing too:
// the page's rectangles carry a margin around what it draws.
void HostWindow::set_hit_rects(const std::vector<HitRect>& rects) {
  if (hit_rects_ && rects == *hit_rects_) return;
  hit_rects_ = rects;
  apply_hit_region();
}

void HostWindow::apply_hit_region() {
  if (!hwnd_) return;
  const UINT d = dpi();
  std::vector<HitRect> rects;
  if (hit_rects_) {
    rects = *hit_rects_;
  } else if (config_.transparent) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    rects.push_back(character_box(MulDiv(client.right - client.left, 96, static_cast<int>(d)),
                                  MulDiv(client.bottom - client.top, 96, static_cast<int>(d))));
  }
  if (rects.empty()) {
    SetWindowRgn(hwnd_, nullptr, TRUE);
    return;
  }
  // The region is in window coordinates: offset by where the client area starts.
  RECT window{};
  POINT client{0, 0};
  GetWindowRect(hwnd_, &window);
  ClientToScreen(hwnd_, &client);
  const int dx = client.x - window.left;
  const int dy = client.y - window.top;
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (!region) return;
  for (const auto& r : rects) {
    HRGN part = CreateRectRgn(dx + scale_to_dpi(r.x, d), dy + scale_to_dpi(r.y, d), dx + scale_to_dpi(r.x + r.width, d),
                              dy + scale_to_dpi(r.y + r.height, d));
    if (!part) continue;
    CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);
  }
  // The system owns the region from here on.
  if (!SetWindowRgn(hwnd_, region, TRUE)) DeleteObject(region);
}

void HostWindow::set_title(const std::string& title) {
  config_.title = title;
  SetWindowTextW(hwnd_, platform::win32::to_utf16(title).c_str());
}

void HostWindow::set_skip_taskbar(bool skip) {
  skip_taskbar_ = skip;
  LONG_PTR ex = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  if (skip) {
    ex &= ~static_cast<LONG_PTR>(WS_EX_APPWINDOW);
    if (!config_.decorated) ex |= WS_EX_TOOLWINDOW;
  } else {
    ex &= ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW);
    ex |= WS_EX_APPWINDOW;
  }
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (ITaskbarList* list = taskbar_list()) {
    if (skip)
      list->DeleteTab(hwnd_);
    else if (IsWindowVisible(hwnd_))
      list->AddTab(hwnd_);
  }
}

double HostWindow::scale_factor() const { return static_cast<double>(dpi()) / 96.0; }

std::pair<int, int> HostWindow::inner_size() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return {r.right - r.left, r.bottom - r.top};
}

std::optional<std::pair<int, int>> HostWindow::position() const {
  RECT r{};
  if (!GetWindowRect(hwnd_, &r)) return std::nullopt;
  return std::pair<int, int>{r.left, r.top};
}

std::pair<int, int> HostWindow::desktop_size() const {
  RECT r{};
  if (!GetWindowRect(hwnd_, &r)) return Window::desktop_size();
  return {r.right - r.left, r.bottom - r.top};
}

void HostWindow::move_to(int x, int y) {
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Status HostWindow::popup_menu(const std::vector<MenuEntry>& items, MenuCallback on_activate) {
  if (!IsWindowVisible(hwnd_)) return Error{"the window is not shown"};
  if (items.empty()) return Error{"a menu needs at least one item"};
  // The menu's modal loop must not run inside the webview's message callback: it opens once the
  // call has been answered.
  HWND hwnd = hwnd_;
  executor_.post_main([hwnd, items, on_activate = std::move(on_activate)] {
    if (auto picked = track_menu(hwnd, items); picked && on_activate) on_activate(items[*picked].id);
  });
  return ok_status();
}

void HostWindow::choose_save_path(const SaveDialogRequest& request, SavePathCallback done) {
  // The dialog's modal loop must not run inside the webview's message callback, like a menu's.
  HWND hwnd = hwnd_;
  executor_.post_main([hwnd, request, done = std::move(done)] { done(show_save_dialog(hwnd, request)); });
}

void HostWindow::run_script(const std::string& js) {
  if (webview_) webview_->ExecuteScript(to_utf16(js).c_str(), nullptr);
}

}  // namespace tovika::shell::webview2
