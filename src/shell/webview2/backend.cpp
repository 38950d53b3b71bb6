#include "shell/webview2/backend.h"

#include <shellapi.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/text.h"
#include "shell/webview2/host_window.h"

namespace tovika::shell::webview2 {

namespace {

LRESULT CALLBACK main_thread_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  if (msg == kRunPosted) {
    if (auto* executor = reinterpret_cast<Win32Executor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      executor->run_posted();
    return 0;
  }
  // Everything else goes to the procedure the shell's start function gave (tray, quit).
  if (auto extra = reinterpret_cast<WNDPROC>(GetPropW(hwnd, L"tovika.extra")))
    return CallWindowProcW(extra, hwnd, msg, wparam, lparam);
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

Win32Executor::Win32Executor(unsigned workers, WNDPROC extra)
    // The thread's message queue may be full; the next post tries again.
    : queue_([this] { return PostMessageW(window_, kRunPosted, 0, 0) != FALSE; }), pool_(workers) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = main_thread_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kMainThreadClass;
  RegisterClassExW(&wc);
  // A hidden top-level window, not a message-only one: only top-level windows receive the
  // "TaskbarCreated" broadcast that asks for the tray icon again.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kMainThreadClass, L"Tovika", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ && extra) SetPropW(window_, L"tovika.extra", reinterpret_cast<HANDLE>(extra));
}

Win32Executor::~Win32Executor() {
  if (window_) {
    RemovePropW(window_, L"tovika.extra");
    DestroyWindow(window_);
  }
}

void Win32Executor::run_task(std::function<void()> fn) { pool_.submit(std::move(fn)); }

std::optional<DecodedIcon> decode_icon(const unsigned char* png, std::size_t size) {
  if (!png || size == 0) return std::nullopt;
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return std::nullopt;
  std::optional<DecodedIcon> out;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  UINT width = 0, height = 0;
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(png), static_cast<DWORD>(size))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom)) &&
      SUCCEEDED(converter->GetSize(&width, &height)) && width > 0 && height > 0 && width <= 256 && height <= 256) {
    std::string rgba(static_cast<std::size_t>(width) * height * 4, '\0');
    if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()),
                                        reinterpret_cast<BYTE*>(rgba.data())))) {
      DecodedIcon d;
      d.image = IconImage{static_cast<int>(width), static_cast<int>(height), rgba};
      // The icon: a top-down 32-bit BGRA colour bitmap with its alpha, and an all-zero mask.
      BITMAPV5HEADER bi{};
      bi.bV5Size = sizeof bi;
      bi.bV5Width = static_cast<LONG>(width);
      bi.bV5Height = -static_cast<LONG>(height);
      bi.bV5Planes = 1;
      bi.bV5BitCount = 32;
      bi.bV5Compression = BI_BITFIELDS;
      bi.bV5RedMask = 0x00FF0000;
      bi.bV5GreenMask = 0x0000FF00;
      bi.bV5BlueMask = 0x000000FF;
      bi.bV5AlphaMask = 0xFF000000;
      void* bits = nullptr;
      HDC dc = GetDC(nullptr);
      HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
      ReleaseDC(nullptr, dc);
      HBITMAP mask = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, nullptr);
      if (color && bits && mask) {
        auto* dst = static_cast<unsigned char*>(bits);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
          dst[i] = static_cast<unsigned char>(rgba[i + 2]);
          dst[i + 1] = static_cast<unsigned char>(rgba[i + 1]);
          dst[i + 2] = static_cast<unsigned char>(rgba[i]);
          dst[i + 3] = static_cast<unsigned char>(rgba[i + 3]);
        }
        ICONINFO ii{};
        ii.fIcon = TRUE;
        ii.hbmColor = color;
        ii.hbmMask = mask;
        d.icon = CreateIconIndirect(&ii);
      }
      if (color) DeleteObject(color);
      if (mask) DeleteObject(mask);
      out = std::move(d);
    }
  }
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (stream) stream->Release();
  factory->Release();
  return out;
}

Win32Facilities::Win32Facilities(Win32Executor& executor, const unsigned char* icon_png, std::size_t icon_size)
    : executor_(executor), icon_(decode_icon(icon_png, icon_size)) {
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
}

Win32Facilities::~Win32Facilities() {
  remove_tray_icon();
  if (icon_ && icon_->icon) DestroyIcon(icon_->icon);
}

void Win32Facilities::remove_tray_icon() {
  if (!tray_) return;
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = executor_.window();
  nid.uID = kTrayIconId;
  Shell_NotifyIconW(NIM_DELETE, &nid);
  tray_.reset();
}

bool Win32Facilities::add_tray_icon() {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = executor_.window();
  nid.uID = kTrayIconId;
  nid.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP;
  nid.uCallbackMessage = kTrayCallback;
  if (tray_->request.default_icon && icon()) {
    nid.uFlags |= NIF_ICON;
    nid.hIcon = icon();
  }
  const std::wstring tip = platform::win32::to_utf16(tray_->request.tooltip);
  wcsncpy(nid.szTip, tip.c_str(), sizeof nid.szTip / sizeof nid.szTip[0] - 1);
  // An icon of this id already there (the page loaded again) is replaced.
  if (!Shell_NotifyIconW(NIM_MODIFY, &nid) && !Shell_NotifyIconW(NIM_ADD, &nid)) return false;
  nid.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &nid);
  return true;
}

Status Win32Facilities::create_tray(const TrayRequest& request, MenuCallback on_activate) {
  tray_ = Tray{request, std::move(on_activate)};
  if (!add_tray_icon()) return Error{"the tray icon could not be added"};
  return ok_status();
}

Status Win32Facilities::update_tray(const TrayRequest& request) {
  if (!tray_ || tray_->request.id != request.id) return Error{"no tray icon " + request.id};
  std::vector<MenuEntry> menu = tray_->request.menu;
  for (const auto& t : request.menu) {
    const auto e = std::find_if(menu.begin(), menu.end(), [&](const MenuEntry& m) { return m.id == t.id; });
    if (e == menu.end()) return Error{"no menu item " + t.id + " in tray icon " + request.id};
    e->text = t.text;
  }
  tray_->request.menu = std::move(menu);
  tray_->request.tooltip = request.tooltip;
  // The menu is built when it is shown; the tooltip goes to the notification area now.
  if (!add_tray_icon()) return Error{"the tray icon could not be updated"};
  return ok_status();
}

void Win32Facilities::show_tray_menu() {
  if (!tray_ || tray_->request.menu.empty()) return;
  // Copies: the picked item's action may replace the tray.
  const std::vector<MenuEntry> items = tray_->request.menu;
  const MenuCallback callback = tray_->on_activate;
  if (auto picked = track_menu(executor_.window(), items); picked && callback) callback(items[*picked].id);
}

bool Win32Facilities::handle_message(HWND, UINT msg, WPARAM, LPARAM lparam, LRESULT& result) {
  if (msg == kTrayCallback) {
    // Version 4: the event in the low word, the icon id in the high word.
    if (HIWORD(lparam) != kTrayIconId || !tray_) return false;
    const UINT event = LOWORD(lparam);
    const bool left = event == WM_LBUTTONUP || event == NIN_KEYSELECT;
    if (event == WM_CONTEXTMENU || (left && tray_->request.menu_on_left_click))
      executor_.post_main([this] { show_tray_menu(); });
    result = 0;
    return true;
  }
  if (taskbar_created_ && msg == taskbar_created_) {
    // Explorer started again: its tray has forgotten the icon.
    if (tray_) add_tray_icon();
    result = 0;
    return true;
  }
  return false;
}

std::optional<IconImage> Win32Facilities::default_window_icon() {
  if (!icon_) return std::nullopt;
  return icon_->image;
}

namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& out = *reinterpret_cast<std::vector<MonitorArea>*>(data);
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  const RECT& g = info.rcMonitor;
  const RECT& w = info.rcWork;
  if (g.right <= g.left || g.bottom <= g.top) return TRUE;
  out.push_back(MonitorArea{{g.left, g.top, g.right - g.left, g.bottom - g.top},
                            {w.left, w.top, w.right - w.left, w.bottom - w.top},
                            1.0,  // physical pixels throughout: the rule needs no scale here
                            platform::win32::to_utf8(info.szDevice)});
  return TRUE;
}

}  // namespace

std::vector<MonitorArea> Win32Facilities::monitors() const {
  std::vector<MonitorArea> out;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&out));
  return out;
}

void Win32Facilities::exit(int code) {
  begin_exit(code);
  for (HostWindow* w : windows_) w->close_for_exit();
  remove_tray_icon();
  PostQuitMessage(code);
}

std::optional<std::size_t> track_menu(HWND owner, const std::vector<MenuEntry>& items) {
  if (items.empty()) return std::nullopt;
  HMENU menu = CreatePopupMenu();
  if (!menu) return std::nullopt;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Plain strings: an ampersand in a text is shown, not taken as a mnemonic.
    std::wstring text;
    for (wchar_t c : platform::win32::to_utf16(items[i].text)) {
      if (c == L'&') text += L'&';
      text += c;
    }
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), text.c_str());
  }
  POINT pt{};
  GetCursorPos(&pt);
  // The documented way for a menu that closes when the user clicks elsewhere: the owner in the
  // foreground during the menu, a message to it afterwards.
  SetForegroundWindow(owner);
  const int picked = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, pt.x, pt.y, 0, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (picked <= 0 || static_cast<std::size_t>(picked) > items.size()) return std::nullopt;
  return static_cast<std::size_t>(picked - 1);
}

}  // namespace tovika::shell::webview2
