// A stand-in WebView2 engine for the tests: EmbeddedBrowserWebView.dll, registered in the test
// prefix where WebView2Loader.dll looks for an installed runtime. It implements only the calls
// the shell makes, records every one of them in a log (TOVIKA_FAKE_WEBVIEW2_LOG), and plays the
// page's side on request: a test sends it a command by WM_COPYDATA to its control window (class
// "TovikaFakeWebView2", one per process) and reads the outcome from the log. Every other method
// answers E_NOTIMPL and is logged as such. Nothing renders; this is never shipped.
//
// The C form of the SDK's interfaces is used so that only the methods the shell calls need an
// implementation: each object's table starts filled with "unimplemented" entries.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <shlwapi.h>
#include <wingdi.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunknown-pragmas"
#include <WebView2.h>
#pragma GCC diagnostic pop

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- the log ----

std::mutex g_log_m;

// Gives an empty string for null. The length -1 makes the API count the terminator, so "abc"
// measures 4 and the string is sized 3; the second call writes its terminator onto the string's
// own. A measured size of 1 is an empty text and needs no second call.
std::string utf8(const wchar_t* s) {
  if (!s) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Passes the length explicitly, so no terminator is counted and the result has exactly the
// measured size. Empty input measures 0 and gives an empty string.
std::wstring utf16(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// The variable is read again for every record. The API returns the length without the terminator
// when the value fits and the needed size when it does not, so both an unset and an overlong value
// give an empty path, which turns logging off.
std::wstring log_path() {
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableW(L"TOVIKA_FAKE_WEBVIEW2_LOG", buf, MAX_PATH * 2);
  return n > 0 && n < MAX_PATH * 2 ? std::wstring(buf, n) : std::wstring();
}

// One line per event; line breaks inside are written as \n so that every record is one line.
void note(const std::string& line) {
  std::string clean;
  for (char c : line) {
    if (c == '\n')
      clean += "\\n";
    else if (c == '\r')
      clean += "\\r";
    else
      clean += c;
  }
  clean += '\n';
  // Held across open, write and close, so records from several threads of this process cannot mix
  // within a line.
  std::lock_guard lock(g_log_m);
  const std::wstring path = log_path();
  if (path.empty()) return;
  // Binary append keeps '\n' from being turned into "\r\n". The file is closed after each record,
  // so a test reading the log from another process sees the line as soon as the call that made it
  // goes on.
  if (FILE* f = _wfopen(path.c_str(), L"ab")) {
    std::fwrite(clean.data(), 1, clean.size(), f);
    std::fclose(f);
  }
}

// Lower-case hex with no prefix or padding: handle 0x1A2B becomes "1a2b". This text is also the
// window's key in test commands, where play() compares it as a string, so a sender must write it
// in the same form.
std::string hwnd_name(HWND h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
  return buf;
}

// Returns a copy that the receiver frees with CoTaskMemFree, as COM does for returned strings. The
// size includes the terminator: 3 characters take 4 * 2 = 8 bytes on Windows.
HRESULT co_string(const std::wstring& s, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::size_t bytes = (s.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, s.c_str(), bytes);
  return S_OK;
}

// ---- objects: a table pointer, a count, the interfaces answered, a destructor ----

struct Obj {
  // Must stay the first member, and no derived struct may gain a virtual function: a COM caller
  // takes the first word of the object as its method table.
  const void* vtbl;
  // An object is born with one reference, which belongs to the code that created it.
  std::atomic<ULONG> refs{1};
  std::vector<const IID*> iids;
  // There is no virtual destructor, so each creator stores the function that deletes the real
  // type; with null the object is not freed when its count reaches zero.
  void (*destroy)(Obj*) = nullptr;
};

// The same pointer answers every accepted interface, because an object has a single table. An IID
// may be listed in `iids` only if that table begins with the interface's methods; anything else
// gets a null pointer and E_NOINTERFACE.
HRESULT STDMETHODCALLTYPE obj_query(void* self, REFIID riid, void** out) {
  auto* o = static_cast<Obj*>(self);
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown)) {
    *out = self;
    ++o->refs;
    return S_OK;
  }
  for (const IID* iid : o->iids)
    if (IsEqualIID(riid, *iid)) {
      *out = self;
      ++o->refs;
      return S_OK;
    }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE obj_addref(void* self) { return ++static_cast<Obj*>(self)->refs; }
// The remaining count is kept in a local because the object may already be deleted when it is
// returned.
ULONG STDMETHODCALLTYPE obj_release(void* self) {
  auto* o = static_cast<Obj*>(self);
  const ULONG left = --o->refs;
  if (left == 0 && o->destroy) o->destroy(o);
  return left;
}

// One function is generated per table position, so the log tells which method was called.
// Positions count from 0 and the first three are IUnknown's, so "unimplemented slot 3" is the
// interface's first method of its own. Only the object pointer is declared; further arguments are
// ignored, as the 64-bit Windows calling convention allows.
template <std::size_t I>
HRESULT STDMETHODCALLTYPE unimplemented(void*) {
  note("unimplemented slot " + std::to_string(I));
  return E_NOTIMPL;
}
// Expands the index sequence into one function address per position, in table order.
template <std::size_t... I>
std::array<void*, sizeof...(I)> unimplemented_table(std::index_sequence<I...>) {
  return {reinterpret_cast<void*>(&unimplemented<I>)...};
}

// A table of type V whose entries all answer E_NOTIMPL, except the three of IUnknown.
template <class V>
V base_table() {
  // The C form of an interface table is a struct of function pointers only, so its size divided by
  // the pointer size is its number of methods. The fill below relies on that.
  static_assert(sizeof(V) % sizeof(void*) == 0);
  constexpr std::size_t n = sizeof(V) / sizeof(void*);
  // Built once for each table type; every call then returns its own copy, which the caller patches
  // with the methods it implements.
  static const auto slots = unimplemented_table(std::make_index_sequence<n>());
  V v;
  std::memcpy(&v, slots.data(), sizeof(V));
  // The shared functions take void* while each table type expects its own interface pointer, hence
  // the cast through void*. These three must be replaced for every object, or its references could
  // not be counted.
  v.QueryInterface = reinterpret_cast<decltype(v.QueryInterface)>(reinterpret_cast<void*>(&obj_query));
  v.AddRef = reinterpret_cast<decltype(v.AddRef)>(reinterpret_cast<void*>(&obj_addref));
  v.Release = reinterpret_cast<decltype(v.Release)>(reinterpret_cast<void*>(&obj_release));
  return v;
}

// Turns the interface pointer a method receives back into the object. It goes through Obj because
// the pointer handed out is the Obj's address; T must be the type really created with that table,
// as nothing checks it.
template <class T>
T* self_of(void* p) {
  return static_cast<T*>(static_cast<Obj*>(p));
}

// The `destroy` entry for T: deleting through the real type also runs the destructors of its
// strings and maps.
template <class T>
void destroy_as(Obj* o) {
  delete static_cast<T*>(o);
}

// ---- the objects ----

struct Settings : Obj {
  std::string name;  // the host window, in hex
};

// Filled by CreateWebResourceResponse. The body is held as plain bytes, so play() can log it after
// the host's stream is gone.
struct Response : Obj {
  int status = 0;
  std::string reason;
  std::string headers;
  std::string body;
};

struct WebView;

struct Controller : Obj {
  HWND parent = nullptr;
  RECT bounds{};
  BOOL visible = TRUE;
  // The controller keeps the reference the webview was created with; get_CoreWebView2 adds another
  // for each caller.
  WebView* webview = nullptr;
  // The page's device pixel ratio. As the real engine does, it starts (and while `detect` holds,
  // stays) at the monitor's scale times the user's text size (TOVIKA_FAKE_WEBVIEW2_TEXT_SCALE,
  // "1.25" for 125 %; 1 when unset).
  double scale = 1.0;
  // Stored and reported by the "scale" command. The scale itself is computed once in
  // create_controller and afterwards changes only through put_RasterizationScale.
  BOOL detect = TRUE;
};

// Four significant digits without trailing zeros: 1.25 is logged as "1.25", 1.0 as "1".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// Text that is no number parses as 0 and falls back to 1.0, as does a negative value, so the scale
// computed from it stays positive.
double text_scale() {
  wchar_t buf[32] = {};
  if (GetEnvironmentVariableW(L"TOVIKA_FAKE_WEBVIEW2_TEXT_SCALE", buf, 32) == 0) return 1.0;
  const double v = std::wcstod(buf, nullptr);
  return v > 0 ? v : 1.0;
}

// The map is ordered by token and tokens only rise, so handlers of an event are called in the
// order they were added.
struct Handlers {
  std::map<INT64, IUnknown*> by_token;
};

struct WebView : Obj {
  HWND parent = nullptr;
  std::string name;  // the host window, in hex
  Settings* settings = nullptr;
  // The keys are the event names spelled in the table macro below; handlers_of() must be asked
  // with the same spelling, or it finds an empty list.
  std::map<std::string, Handlers> events;  // "WebMessageReceived" → handlers
  // Its browser process has ended: the real engine's objects are closed for good, and every call
  // on them fails. Calls still made are recorded as "dead-call <window> <method>".
  bool dead = false;
};

// False (and recorded) for a call on a webview whose browser process has ended.
bool alive(const WebView* w, const char* method) {
  // Called first by the methods that check for a closed webview, so such a call leaves a
  // "dead-call" record and not its normal one.
  if (!w->dead) return true;
  note(std::string("dead-call ") + w->name + " " + method);
  return false;
}
// The result those methods return for a dead webview, the Windows error "invalid state" as an
// HRESULT.
constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Has no state of its own: webviews and controllers are kept in the process-wide maps below,
// whichever environment made them.
struct Environment : Obj {};

// Shared by all webviews and events. It starts at 1, so a token left at zero matches no handler.
INT64 g_next_token = 1;
// Both maps are keyed by the host window and filled together in create_controller. A second
// controller for the same window takes over both entries, and commands then reach the new one. The
// maps hold plain pointers and add no references.
std::map<HWND, WebView*> g_webviews;
std::map<HWND, Controller*> g_controllers;

HRESULT add_handler(WebView* w, const char* event, IUnknown* handler, EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  // The map keeps the handler after this call returns, so it needs a reference of its own;
  // remove_handler gives it back.
  IUnknown_AddRef(handler);
  token->value = g_next_token++;
  w->events[event].by_token[token->value] = handler;
  note("add " + w->name + " " + event);
  return S_OK;
}

// An unknown token is accepted without effect, and removals are not logged, so a test sees only
// the "add" records.
HRESULT remove_handler(WebView* w, const char* event, EventRegistrationToken token) {
  auto& h = w->events[event].by_token;
  if (auto it = h.find(token.value); it != h.end()) {
    IUnknown_Release(it->second);
    h.erase(it);
  }
  return S_OK;
}

// Returns a separate list so that a handler may add or remove registrations while play() is still
// looping; erasing from the map itself would break that loop. The list adds no references.
std::vector<IUnknown*> handlers_of(WebView* w, const char* event) {
  std::vector<IUnknown*> out;
  for (auto& [token, h] : w->events[event].by_token) out.push_back(h);
  return out;
}

// Settings: what the shell sets is recorded, with the host window ("setting <window> <name> <value>").
// The interfaces up to ICoreWebView2Settings6 are answered, as a runtime of that age would.
#define TOVIKA_FAKE_SETTING(Name)                                                       \
  v.put_##Name = [](ICoreWebView2Settings6* s, BOOL on) -> HRESULT {                    \
    note("setting " + self_of<Settings>(s)->name + " " #Name " " + std::to_string(on)); \
    return S_OK;                                                                        \
  };
// The table is built once, when the module is loaded. Lambdas without captures convert to plain
// function pointers, so they can sit in a C table. Each newer settings interface begins with the
// methods of the older ones, so this one table serves all six.
ICoreWebView2Settings6Vtbl g_settings_vtbl = [] {
  auto v = base_table<ICoreWebView2Settings6Vtbl>();
  // Each line installs one setter whose record carries the setting's name, such as "setting 1a2b
  // AreDevToolsEnabled 0". The matching getters are not installed and answer E_NOTIMPL.
  TOVIKA_FAKE_SETTING(AreDevToolsEnabled)
  TOVIKA_FAKE_SETTING(IsStatusBarEnabled)
  TOVIKA_FAKE_SETTING(IsZoomControlEnabled)
  TOVIKA_FAKE_SETTING(IsWebMessageEnabled)
  TOVIKA_FAKE_SETTING(AreDefaultContextMenusEnabled)
  TOVIKA_FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
  TOVIKA_FAKE_SETTING(IsPinchZoomEnabled)
  TOVIKA_FAKE_SETTING(IsSwipeNavigationEnabled)
  return v;
}();
#undef TOVIKA_FAKE_SETTING

ICoreWebView2WebResourceResponseVtbl g_response_vtbl = [] {
  auto v = base_table<ICoreWebView2WebResourceResponseVtbl>();
  // The only getter installed; reason, headers and body are read straight from the Response by
  // play().
  v.get_StatusCode = [](ICoreWebView2WebResourceResponse* s, int* out) -> HRESULT {
    *out = self_of<Response>(s)->status;
    return S_OK;
  };
  return v;
}();

// ---- completion on the thread that asked, later, as the real engine does ----

struct Later {
  // A call waiting in the message queue. It is allocated by later() and deleted by control_proc
  // once it has run.
  std::function<void()> fn;
};
// Null until make_control_window() has run. Everything posted to it is handled on the thread that
// created it, so that thread must run a message loop for completions to arrive.
HWND g_control = nullptr;
constexpr UINT kRunLater = WM_APP + 7;

// Returns at once; the function runs when the thread next dispatches messages, after the host's
// own call has returned. Ownership of the Later passes to the message, and the control window must
// exist by then.
void later(std::function<void()> fn) {
  PostMessageW(g_control, kRunLater, 0, reinterpret_cast<LPARAM>(new Later{std::move(fn)}));
}

// The host's handlers must not run a message loop of their own (a message box, a modal menu, a
// shell execution that waits): the real engine does not support it. Each handler call posts a
// probe first; a probe that arrives while the handler has not returned is recorded as
// "nested <what>".
constexpr UINT kProbe = WM_APP + 8;
// What the running handler is called in the log; empty when none is running.
std::string g_inside;
void as_handler(const std::string& what, const std::function<void()>& fn) {
  // The outer name is saved and put back at the end, so a handler call made inside another leaves
  // the right name behind.
  const std::string outer = std::exchange(g_inside, what);
  // Must be posted before the call. If the handler simply returns, the probe is dispatched later
  // with the name cleared and records nothing; if a handler for "message" opens a message box, the
  // box's loop dispatches the probe and "nested message" is logged.
  PostMessageW(g_control, kProbe, 0, 0);
  fn();
  g_inside = outer;
}

// Methods that change or use the page mostly just leave a record. What the host registers here,
// its event handlers, is what play() later calls.
ICoreWebView2Vtbl g_webview_vtbl = [] {
  auto v = base_table<ICoreWebView2Vtbl>();
  v.get_Settings = [](ICoreWebView2* s, ICoreWebView2Settings** out) -> HRESULT {
    auto* w = self_of<WebView>(s);
    // A COM getter hands out a counted reference; without this the caller's release would use up
    // the webview's own.
    obj_addref(w->settings);
    *out = reinterpret_cast<ICoreWebView2Settings*>(w->settings);
    return S_OK;
  };
  v.Navigate = [](ICoreWebView2* s, LPCWSTR uri) -> HRESULT {
    // Checked before the record is written, so a test can tell a refused navigation from a real
    // one.
    if (!alive(self_of<WebView>(s), "Navigate")) return kClosed;
    note("navigate " + self_of<WebView>(s)->name + " " + utf8(uri));
    return S_OK;
  };
  // The script is registered later, as the real engine does: "script-added <window>" is recorded
  // just before the completion handler runs (a host that navigates before it may load a page
  // without its bridge).
  v.AddScriptToExecuteOnDocumentCreated =
      [](ICoreWebView2* s, LPCWSTR js,
         ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) -> HRESULT {
    auto* w = self_of<WebView>(s);
    note("script " + w->name + " " + utf8(js));
    // The handler is optional; without one the script is recorded but no "script-added" line
    // follows.
    if (done) {
      // The handler must outlive this call, so the posted function holds a reference and releases
      // it after the invocation. The window name is captured by value, so the function does not
      // depend on the webview.
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_AddRef(done);
      later([done, name = w->name] {
        note("script-added " + name);
        as_handler("script completion", [&] {
          ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_Invoke(done, S_OK, L"script-1");
        });
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_Release(done);
      });
    }
    return S_OK;
  };
  // The completion handler is left unnamed and is never called, so nothing in the host may wait
  // for a script's result here.
  v.ExecuteScript = [](ICoreWebView2* s, LPCWSTR js, ICoreWebView2ExecuteScriptCompletedHandler*) -> HRESULT {
    if (!alive(self_of<WebView>(s), "ExecuteScript")) return kClosed;
    note("execute " + self_of<WebView>(s)->name + " " + utf8(js));
    return S_OK;
  };
  v.PostWebMessageAsJson = [](ICoreWebView2* s, LPCWSTR json) -> HRESULT {
    if (!alive(self_of<WebView>(s), "PostWebMessageAsJson")) return kClosed;
    note("post " + self_of<WebView>(s)->name + " " + utf8(json));
    return S_OK;
  };
  v.Reload = [](ICoreWebView2* s) -> HRESULT {
    if (!alive(self_of<WebView>(s), "Reload")) return kClosed;
    note("reload " + self_of<WebView>(s)->name);
    return S_OK;
  };
  // The filter is only recorded. A "request" command reaches the handlers whatever filters were
  // added, so tests of the filter must read this line.
  v.AddWebResourceRequestedFilter = [](ICoreWebView2* s, LPCWSTR uri,
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT ctx) -> HRESULT {
    note("filter " + self_of<WebView>(s)->name + " " + utf8(uri) + " " + std::to_string(ctx));
    return S_OK;
  };
#define TOVIKA_FAKE_EVENT(Name, Handler)                                                  \
  v.add_##Name = [](ICoreWebView2* s, Handler* h, EventRegistrationToken* t) -> HRESULT { \
    return add_handler(self_of<WebView>(s), #Name, reinterpret_cast<IUnknown*>(h), t);    \
  };                                                                                      \
  v.remove_##Name = [](ICoreWebView2* s, EventRegistrationToken t) -> HRESULT {           \
    return remove_handler(self_of<WebView>(s), #Name, t);                                 \
  };
  // FrameNavigationStarting is accepted so that the host can register it, but play() has no
  // command that raises it; the other five can be raised.
  TOVIKA_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  TOVIKA_FAKE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  TOVIKA_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  TOVIKA_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  TOVIKA_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  TOVIKA_FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
#undef TOVIKA_FAKE_EVENT
  return v;
}();

ICoreWebView2Controller3Vtbl g_controller_vtbl = [] {
  auto v = base_table<ICoreWebView2Controller3Vtbl>();
  v.get_IsVisible = [](ICoreWebView2Controller3* s, BOOL* out) -> HRESULT {
    *out = self_of<Controller>(s)->visible;
    return S_OK;
  };
  // The value is stored as well as logged, so get_IsVisible answers what the host last set.
  v.put_IsVisible = [](ICoreWebView2Controller3* s, BOOL on) -> HRESULT {
    auto* c = self_of<Controller>(s);
    c->visible = on;
    note("visible " + hwnd_name(c->parent) + " " + std::to_string(on));
    return S_OK;
  };
  v.get_Bounds = [](ICoreWebView2Controller3* s, RECT* out) -> HRESULT {
    *out = self_of<Controller>(s)->bounds;
    return S_OK;
  };
  v.put_Bounds = [](ICoreWebView2Controller3* s, RECT r) -> HRESULT {
    auto* c = self_of<Controller>(s);
    c->bounds = r;
    // Only the size is logged, not the position: a rectangle 10,20,410,320 gives "400x300".
    note("bounds " + hwnd_name(c->parent) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top));
    return S_OK;
  };
  v.MoveFocus = [](ICoreWebView2Controller3* s, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
    note("focus " + hwnd_name(self_of<Controller>(s)->parent));
    return S_OK;
  };
  // Answered without a record, so window moves do not fill the log.
  v.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller3*) -> HRESULT { return S_OK; };
  v.get_ParentWindow = [](ICoreWebView2Controller3* s, HWND* out) -> HRESULT {
    *out = self_of<Controller>(s)->parent;
    return S_OK;
  };
  // Leaves a record and nothing else: the webview is not marked dead and stays in the maps, so
  // commands for that window still find it.
  v.Close = [](ICoreWebView2Controller3* s) -> HRESULT {
    note("close " + hwnd_name(self_of<Controller>(s)->parent));
    return S_OK;
  };
  v.get_CoreWebView2 = [](ICoreWebView2Controller3* s, ICoreWebView2** out) -> HRESULT {
    auto* c = self_of<Controller>(s);
    // Counted for the caller, as in get_Settings.
    obj_addref(c->webview);
    *out = reinterpret_cast<ICoreWebView2*>(c->webview);
    return S_OK;
  };
  v.put_DefaultBackgroundColor = [](ICoreWebView2Controller3* s, COREWEBVIEW2_COLOR c) -> HRESULT {
    // The order is alpha, red, green, blue, the same as in the "controller" line's background.
    note("background " + hwnd_name(self_of<Controller>(s)->parent) + " " + std::to_string(c.A) + " " +
         std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B));
    return S_OK;
  };
  v.get_RasterizationScale = [](ICoreWebView2Controller3* s, double* out) -> HRESULT {
    *out = self_of<Controller>(s)->scale;
    return S_OK;
  };
  // Sets the scale without touching `detect`; the "scale" command reports both, which shows
  // whether the host also turned detection off.
  v.put_RasterizationScale = [](ICoreWebView2Controller3* s, double scale) -> HRESULT {
    auto* c = self_of<Controller>(s);
    c->scale = scale;
    note("rasterization " + hwnd_name(c->parent) + " " + number(scale));
    return S_OK;
  };
  v.get_ShouldDetectMonitorScaleChanges = [](ICoreWebView2Controller3* s, BOOL* out) -> HRESULT {
    *out = self_of<Controller>(s)->detect;
    return S_OK;
  };
  v.put_ShouldDetectMonitorScaleChanges = [](ICoreWebView2Controller3* s, BOOL on) -> HRESULT {
    auto* c = self_of<Controller>(s);
    c->detect = on;
    note("detect-scale " + hwnd_name(c->parent) + " " + std::to_string(on));
    return S_OK;
  };
  return v;
}();

// Controller options: the background colour a controller is created with.
struct ControllerOptions : Obj {
  // Tells a colour that was set from the zero default, so the "controller" line names a background
  // only when the host asked for one.
  bool has_background = false;
  COREWEBVIEW2_COLOR background{};
};
ICoreWebView2ControllerOptions3Vtbl g_controller_options_vtbl = [] {
  auto v = base_table<ICoreWebView2ControllerOptions3Vtbl>();
  v.put_DefaultBackgroundColor = [](ICoreWebView2ControllerOptions3* s, COREWEBVIEW2_COLOR c) -> HRESULT {
    auto* o = self_of<ControllerOptions>(s);
    o->has_background = true;
    o->background = c;
    return S_OK;
  };
  return v;
}();

// Records "controller <window>[ background=A R G B]" and answers later with a new controller.
HRESULT create_controller(HWND parent, ControllerOptions* options,
                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  auto* w = new WebView;
  // The objects are wired by hand here because they list several interfaces; make() further down
  // covers those with one.
  w->vtbl = &g_webview_vtbl;
  w->iids = {&IID_ICoreWebView2};
  w->destroy = destroy_as<WebView>;
  w->parent = parent;
  w->name = hwnd_name(parent);
  // The webview keeps the settings object's first reference, so the settings live whether or not
  // the host asks for them.
  w->settings = new Settings;
  w->settings->vtbl = &g_settings_vtbl;
  w->settings->iids = {&IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                       &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6};
  w->settings->name = w->name;
  w->settings->destroy = destroy_as<Settings>;
  auto* c = new Controller;
  c->vtbl = &g_controller_vtbl;
  c->iids = {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3};
  // 96 DPI is scale 1. A window at 144 DPI with a text scale of 1.25 gives 144 / 96 * 1.25 =
  // 1.875. This is why the parent must be a real window at this point.
  c->scale = GetDpiForWindow(parent) / 96.0 * text_scale();
  c->destroy = destroy_as<Controller>;
  c->parent = parent;
  c->webview = w;
  // Registered before the completion is posted, so a command that names this window finds it from
  // now on.
  g_webviews[parent] = w;
  g_controllers[parent] = c;
  std::string line = "controller " + w->name;
  // Options are null when the host used the plain creation call, and the line then has no
  // background part.
  if (options && options->has_background) {
    const COREWEBVIEW2_COLOR& b = options->background;
    line += " background=" + std::to_string(b.A) + " " + std::to_string(b.R) + " " + std::to_string(b.G) + " " +
            std::to_string(b.B);
  }
  note(line);
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_AddRef(done);
  // Only the handler is released afterwards. The controller keeps its first reference beyond the
  // handler's return, so the entry in g_controllers is not left dangling by a host that balances
  // its own references.
  later([done, c] {
    as_handler("controller completion", [&] {
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(done, S_OK,
                                                                       reinterpret_cast<ICoreWebView2Controller*>(c));
    });
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Release(done);
  });
  return S_OK;
}

// The environment answers up to ICoreWebView2Environment10 (controller options).
ICoreWebView2Environment10Vtbl g_environment_vtbl = [] {
  auto v = base_table<ICoreWebView2Environment10Vtbl>();
  v.CreateCoreWebView2Controller = [](ICoreWebView2Environment10*, HWND parent,
                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
    return create_controller(parent, nullptr, done);
  };
  v.CreateCoreWebView2ControllerOptions = [](ICoreWebView2Environment10*,
                                             ICoreWebView2ControllerOptions** out) -> HRESULT {
    // Created with one reference, which goes to the caller.
    auto* o = new ControllerOptions;
    o->vtbl = &g_controller_options_vtbl;
    o->iids = {&IID_ICoreWebView2ControllerOptions, &IID_ICoreWebView2ControllerOptions2,
               &IID_ICoreWebView2ControllerOptions3};
    o->destroy = destroy_as<ControllerOptions>;
    *out = reinterpret_cast<ICoreWebView2ControllerOptions*>(o);
    return S_OK;
  };
  v.CreateCoreWebView2ControllerWithOptions =
      [](ICoreWebView2Environment10*, HWND parent, ICoreWebView2ControllerOptions* options,
         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
    // The options come back as an interface pointer and are cast to this module's own struct,
    // going through Obj like self_of. They must therefore have been made by
    // CreateCoreWebView2ControllerOptions above.
    return create_controller(parent, static_cast<ControllerOptions*>(static_cast<Obj*>(static_cast<void*>(options))),
                             done);
  };
  v.CreateWebResourceResponse = [](ICoreWebView2Environment10*, IStream* content, int status, LPCWSTR reason,
                                   LPCWSTR headers, ICoreWebView2WebResourceResponse** out) -> HRESULT {
    auto* r = new Response;
    r->vtbl = &g_response_vtbl;
    r->iids = {&IID_ICoreWebView2WebResourceResponse};
    r->destroy = destroy_as<Response>;
    r->status = status;
    r->reason = utf8(reason);
    r->headers = utf8(headers);
    // The stream is drained here, so the host may drop it after this call. A body of 10000 bytes
    // is read as 4096, 4096 and 1808, and the next read of 0 ends the loop. No stream means an
    // empty body.
    if (content) {
      char buf[4096];
      ULONG got = 0;
      while (SUCCEEDED(IStream_Read(content, buf, sizeof buf, &got)) && got > 0) r->body.append(buf, got);
    }
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(r);
    return S_OK;
  };
  v.get_BrowserVersionString = [](ICoreWebView2Environment10*, LPWSTR* out) -> HRESULT {
    return co_string(L"fake", out);
  };
  return v;
}();

// ---- the page's side, played on request ----

struct Request : Obj {
  // Both values are taken from the test's command; the getters return a fresh copy on each call.
  std::wstring uri;
  std::wstring method;
};
ICoreWebView2WebResourceRequestVtbl g_request_vtbl = [] {
  auto v = base_table<ICoreWebView2WebResourceRequestVtbl>();
  v.get_Uri = [](ICoreWebView2WebResourceRequest* s, LPWSTR* out) { return co_string(self_of<Request>(s)->uri, out); };
  v.get_Method = [](ICoreWebView2WebResourceRequest* s, LPWSTR* out) {
    return co_string(self_of<Request>(s)->method, out);
  };
  return v;
}();

struct ResourceArgs : Obj {
  // Borrowed: play() holds the request's reference and releases it itself, since deleting the
  // arguments does not release what they point to.
  Request* request = nullptr;
  Response* response = nullptr;
};
ICoreWebView2WebResourceRequestedEventArgsVtbl g_resource_args_vtbl = [] {
  auto v = base_table<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  v.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* s, ICoreWebView2WebResourceRequest** out) -> HRESULT {
    auto* a = self_of<ResourceArgs>(s);
    obj_addref(a->request);
    *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(a->request);
    return S_OK;
  };
  v.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* s, ICoreWebView2WebResourceResponse* r) -> HRESULT {
    auto* a = self_of<ResourceArgs>(s);
    // The new response is referenced before the old one is released, so setting the same response
    // twice cannot delete it in between.
    obj_addref(r);
    if (a->response) obj_release(a->response);
    a->response = static_cast<Response*>(static_cast<Obj*>(static_cast<void*>(r)));
    return S_OK;
  };
  // Every played request is presented as a document load, whatever its address.
  v.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
    *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  };
  return v;
}();

struct NavArgs : Obj {
  std::wstring uri;
  BOOL user = FALSE;
  // Starts out as not cancelled; play() logs whatever the handlers left here. The same holds for
  // `handled` in NewWindowArgs.
  BOOL cancel = FALSE;
};
ICoreWebView2NavigationStartingEventArgsVtbl g_nav_vtbl = [] {
  auto v = base_table<ICoreWebView2NavigationStartingEventArgsVtbl>();
  v.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* s, LPWSTR* out) {
    return co_string(self_of<NavArgs>(s)->uri, out);
  };
  v.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* s, BOOL* out) -> HRESULT {
    *out = self_of<NavArgs>(s)->user;
    return S_OK;
  };
  v.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* s, BOOL* out) -> HRESULT {
    *out = self_of<NavArgs>(s)->cancel;
    return S_OK;
  };
  v.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* s, BOOL on) -> HRESULT {
    self_of<NavArgs>(s)->cancel = on;
    return S_OK;
  };
  return v;
}();

struct NewWindowArgs : Obj {
  std::wstring uri;
  BOOL user = FALSE;
  BOOL handled = FALSE;
};
ICoreWebView2NewWindowRequestedEventArgsVtbl g_new_window_vtbl = [] {
  auto v = base_table<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
  v.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* s, LPWSTR* out) {
    return co_string(self_of<NewWindowArgs>(s)->uri, out);
  };
  v.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* s, BOOL* out) -> HRESULT {
    *out = self_of<NewWindowArgs>(s)->user;
    return S_OK;
  };
  v.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* s, BOOL on) -> HRESULT {
    self_of<NewWindowArgs>(s)->handled = on;
    return S_OK;
  };
  v.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* s, BOOL* out) -> HRESULT {
    *out = self_of<NewWindowArgs>(s)->handled;
    return S_OK;
  };
  return v;
}();

// Carries just the kind; the other details of a failure are not implemented.
struct FailedArgs : Obj {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};
ICoreWebView2ProcessFailedEventArgsVtbl g_failed_vtbl = [] {
  auto v = base_table<ICoreWebView2ProcessFailedEventArgsVtbl>();
  v.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* s,
                               COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
    *out = self_of<FailedArgs>(s)->kind;
    return S_OK;
  };
  return v;
}();

struct MessageArgs : Obj {
  std::wstring source;
  // The JSON text exactly as the test sent it; it is not parsed or checked.
  std::wstring json;
};
ICoreWebView2WebMessageReceivedEventArgsVtbl g_message_vtbl = [] {
  auto v = base_table<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  v.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* s, LPWSTR* out) {
    return co_string(self_of<MessageArgs>(s)->source, out);
  };
  v.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* s, LPWSTR* out) {
    return co_string(self_of<MessageArgs>(s)->json, out);
  };
  return v;
}();

// For the short-lived argument objects that answer one interface. The result has one reference,
// which the caller must release.
template <class T>
T* make(const void* vtbl, const IID* iid) {
  auto* o = new T;
  o->vtbl = vtbl;
  o->iids = {iid};
  o->destroy = destroy_as<T>;
  return o;
}

// Writes a response body as two lower-case digits per byte, so binary content still fits in a
// one-line record: "Hi" becomes "4869".
std::string hex_of(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes are taken as unsigned because a negative char, shifted right, would index before the
  // digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// "<verb> <window> <arg> <rest>": the window is the host window's handle in hex.
void play(const std::string& command) {
  // Cuts off the first word at one space and leaves the remainder untouched, so the last part of a
  // command may contain spaces. "navigate 1a2b 1 app:x" gives "navigate", then "1a2b", and the
  // branch below takes "1" and keeps "app:x". When no space is left, the word is everything and
  // the remainder becomes empty.
  auto next = [](std::string& rest) {
    const auto sp = rest.find(' ');
    std::string word = rest.substr(0, sp);
    rest = sp == std::string::npos ? std::string() : rest.substr(sp + 1);
    return word;
  };
  std::string rest = command;
  const std::string verb = next(rest);
  const std::string window = next(rest);
  // A process of the engine failed, in `kind` (the SDK's number). The browser process ending
  // (kind 0) closes every webview of the environment for good, and each hears of it.
  const auto fail = [](WebView* w, int kind) {
    auto* a = make<FailedArgs>(&g_failed_vtbl, &IID_ICoreWebView2ProcessFailedEventArgs);
    a->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
    for (IUnknown* h : handlers_of(w, "ProcessFailed"))
      ICoreWebView2ProcessFailedEventHandler_Invoke(reinterpret_cast<ICoreWebView2ProcessFailedEventHandler*>(h),
                                                    reinterpret_cast<ICoreWebView2*>(w),
                                                    reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(a));
    obj_release(a);
  };
  // Handled before the window lookup, because it concerns all webviews and needs no window in the
  // command.
  if (verb == "browser-exited") {
    // Collected first, since a handler may create a new controller and so change the map during
    // the calls.
    std::vector<WebView*> all;
    for (auto& [hwnd, view] : g_webviews)
      if (!view->dead) all.push_back(view);
    // All are marked before the first handler is told. A handler that reacts by calling another
    // webview is then refused as well, instead of finding it still open.
    for (WebView* w : all) w->dead = true;
    for (WebView* w : all) fail(w, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    note("failed browser " + std::to_string(all.size()));
    return;
  }
  WebView* w = nullptr;
  // Compared by the hex text, so a window without a webview, or one written differently, ends in
  // the "error no webview" record.
  for (auto& [hwnd, view] : g_webviews)
    if (view->name == window) w = view;
  if (!w) {
    note("error no webview " + window);
    return;
  }
  auto* webview = reinterpret_cast<ICoreWebView2*>(w);
  // Takes "request <window> <method> <uri>". The outcome is read as soon as the handlers return,
  // so the host must set its response inside the handler; deferring it is not implemented.
  if (verb == "request") {
    const std::string method = next(rest);
    auto* req = make<Request>(&g_request_vtbl, &IID_ICoreWebView2WebResourceRequest);
    req->uri = utf16(rest);
    req->method = utf16(method);
    auto* args = make<ResourceArgs>(&g_resource_args_vtbl, &IID_ICoreWebView2WebResourceRequestedEventArgs);
    args->request = req;
    for (IUnknown* h : handlers_of(w, "WebResourceRequested"))
      ICoreWebView2WebResourceRequestedEventHandler_Invoke(
          reinterpret_cast<ICoreWebView2WebResourceRequestedEventHandler*>(h), webview,
          reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
    // No handler gave a response; the real engine would then go on to load the address itself,
    // while here it is only recorded.
    if (!args->response) {
      note("response " + window + " " + rest + " none");
    } else {
      const Response* r = args->response;
      note("response " + window + " " + rest + " " + std::to_string(r->status) + " " + r->reason +
           " headers=" + r->headers + " body=" + hex_of(r->body));
      // Gives back the reference put_Response took; deleting the arguments would not do it.
      obj_release(args->response);
    }
    obj_release(req);
    obj_release(args);
  } else if (verb == "navigate" || verb == "newwindow") {
    // Only the exact word "1" counts as started by the user.
    const BOOL user = next(rest) == "1";
    if (verb == "navigate") {
      auto* a = make<NavArgs>(&g_nav_vtbl, &IID_ICoreWebView2NavigationStartingEventArgs);
      a->uri = utf16(rest);
      a->user = user;
      for (IUnknown* h : handlers_of(w, "NavigationStarting"))
        ICoreWebView2NavigationStartingEventHandler_Invoke(
            reinterpret_cast<ICoreWebView2NavigationStartingEventHandler*>(h), webview,
            reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(a));
      // Logged after all handlers have run, so it shows the final decision. No page is loaded
      // either way.
      note("navigation " + window + " " + rest + " cancel=" + std::to_string(a->cancel));
      obj_release(a);
    } else {
      auto* a = make<NewWindowArgs>(&g_new_window_vtbl, &IID_ICoreWebView2NewWindowRequestedEventArgs);
      a->uri = utf16(rest);
      a->user = user;
      for (IUnknown* h : handlers_of(w, "NewWindowRequested"))
        ICoreWebView2NewWindowRequestedEventHandler_Invoke(
            reinterpret_cast<ICoreWebView2NewWindowRequestedEventHandler*>(h), webview,
            reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(a));
      note("newwindow " + window + " " + rest + " handled=" + std::to_string(a->handled));
      obj_release(a);
    }
  } else if (verb == "scale") {
    // The entry exists whenever the webview was found, because create_controller fills both maps
    // under the same window.
    const Controller* c = g_controllers[w->parent];
    note("scale " + window + " " + number(c->scale) + " detect=" + std::to_string(c->detect));
  } else if (verb == "failed") {
    // Raises the event for this webview alone and does not mark it dead, even for kind 0; that is
    // left to "browser-exited". Text that is no number is read as 0.
    fail(w, std::atoi(rest.c_str()));
    note("failed " + window + " " + rest);
  } else if (verb == "message") {
    // The source is one word and the remainder is the JSON, so spaces inside the JSON survive.
    const std::string source = next(rest);
    auto* a = make<MessageArgs>(&g_message_vtbl, &IID_ICoreWebView2WebMessageReceivedEventArgs);
    a->source = utf16(source);
    a->json = utf16(rest);
    for (IUnknown* h : handlers_of(w, "WebMessageReceived"))
      ICoreWebView2WebMessageReceivedEventHandler_Invoke(
          reinterpret_cast<ICoreWebView2WebMessageReceivedEventHandler*>(h), webview,
          reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(a));
    // Written after the handlers returned, so a test that sees it knows the message has been
    // handled as far as the synchronous part goes.
    note("delivered " + window);
    obj_release(a);
  } else {
    note("error unknown command " + verb);
  }
}

// Runs posted completions, counts on the probe for nested loops and takes the tests' commands, all
// on the host's thread, as the real engine calls its handlers.
LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kRunLater) {
    auto* l = reinterpret_cast<Later*>(lparam);
    // Deleted only after the call, because the function and what it captured live inside the
    // Later.
    l->fn();
    delete l;
    return 0;
  }
  if (msg == kProbe) {
    if (!g_inside.empty()) note("nested " + g_inside);
    return 0;
  }
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (cds && cds->lpData) {
      // Copied with its explicit length, so the sender needs no terminator; one that is sent
      // becomes part of the last argument.
      const std::string command(static_cast<const char*>(cds->lpData), cds->cbData);
      // Played before the message is answered, so when the sender's SendMessage returns, the
      // direct outcome is already in the log. The verb serves as the handler's name, so a nested
      // loop shows up as, for example, "nested request".
      as_handler(command.substr(0, command.find(' ')), [&] { play(command); });
    }
    // Says only that the message was received; an unknown command is told apart by its "error"
    // record.
    return TRUE;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void make_control_window() {
  // Later environments in the same process share the first window and its thread.
  if (g_control) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = control_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TovikaFakeWebView2";
  RegisterClassExW(&wc);
  // The window's title is the process id, which lets a test pick the right process when several
  // run. A message-only window is never shown and is found by searching under HWND_MESSAGE.
  g_control = CreateWindowExW(0, wc.lpszClassName, std::to_wstring(GetCurrentProcessId()).c_str(), 0, 0, 0, 0, 0,
                              HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The host's windows on this thread as the environment is asked for: " <window>:<visible 0|1>:
// <region's box left,top,right,bottom | none>" each, so a test can see the state the host is in
// while it waits for the engine.
std::string host_windows() {
  std::string out;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        // Windows of other classes are passed over; returning TRUE continues the enumeration.
        if (std::wstring(cls) != L"com.orvane.app-window") return TRUE;
        auto& out = *reinterpret_cast<std::string*>(p);
        out += " " + hwnd_name(h) + ":" + (IsWindowVisible(h) ? "1" : "0") + ":";
        // GetWindowRgn copies into a region that must already exist, so an empty one is made for
        // each window and deleted below.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        RECT box{};
        // A window without a region makes GetWindowRgn return ERROR and is written as "none". A
        // hidden window with a 400 by 300 region gives " 1a2b:0:0,0,400,300".
        if (GetWindowRgn(h, region) != ERROR && GetRgnBox(region, &box) != ERROR)
          out += std::to_string(box.left) + "," + std::to_string(box.top) + "," + std::to_string(box.right) + "," +
                 std::to_string(box.bottom);
        else
          out += "none";
        DeleteObject(region);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace

// The entry the official loader calls: (whether to look for a running instance, the channel,
// the user-data folder, the options, the completion handler).
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL, int, PCWSTR user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  // The loader lets the engine's module go when this call returns; the engine keeps itself loaded
  // for as long as the process uses its objects.
  HMODULE self = nullptr;
  // The address of this function identifies the module, and pinning keeps it loaded until the
  // process ends. Without it the window procedure, the tables and the posted functions could point
  // into unloaded code.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self);
  // Must come before any call of later(), which posts to this window. It also ties the completions
  // to the thread that asked for the environment.
  make_control_window();
  std::string line = "environment " + utf8(user_data_folder);
  if (options) {
    LPWSTR language = nullptr;
    LPWSTR target = nullptr;
    // An option is logged only if it was read and is not null; the string belongs to this side and
    // is freed after use.
    if (SUCCEEDED(ICoreWebView2EnvironmentOptions_get_Language(options, &language)) && language) {
      line += " language=" + utf8(language);
      CoTaskMemFree(language);
    }
    if (SUCCEEDED(ICoreWebView2EnvironmentOptions_get_TargetCompatibleBrowserVersion(options, &target)) && target) {
      line += " target=" + utf8(target);
      CoTaskMemFree(target);
    }
    LPWSTR arguments = nullptr;
    if (SUCCEEDED(ICoreWebView2EnvironmentOptions_get_AdditionalBrowserArguments(options, &arguments)) && arguments) {
      line += " arguments=" + utf8(arguments);
      CoTaskMemFree(arguments);
    }
  }
  // Written before the failure modes below are looked at, so a test sees the request even when it
  // is never answered.
  note(line);
  note("hosts" + host_windows());
  // TOVIKA_FAKE_WEBVIEW2_FAIL=environment: the environment is answered with a failure; =hang: it
  // is never answered (a broken runtime update can leave the real one so).
  wchar_t fail[32] = {};
  // When the variable is unset the buffer stays empty, and neither mode matches.
  GetEnvironmentVariableW(L"TOVIKA_FAKE_WEBVIEW2_FAIL", fail, 32);
  if (std::wstring(fail) == L"hang") return S_OK;
  if (std::wstring(fail) == L"environment") {
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_AddRef(done);
    // The call itself still succeeds; the failure reaches the host through its completion handler,
    // with a null environment.
    later([done] {
      as_handler("environment completion",
                 [&] { ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(done, E_FAIL, nullptr); });
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Release(done);
    });
    return S_OK;
  }
  auto* env = new Environment;
  env->vtbl = &g_environment_vtbl;
  // Ends at version 10, the level of the table, so a host asking for a newer interface gets
  // E_NOINTERFACE.
  env->iids = {&IID_ICoreWebView2Environment,  &IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
               &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
               &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8, &IID_ICoreWebView2Environment9,
               &IID_ICoreWebView2Environment10};
  env->destroy = destroy_as<Environment>;
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_AddRef(done);
  later([done, env] {
    as_handler("environment completion", [&] {
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(
          done, S_OK, reinterpret_cast<ICoreWebView2Environment*>(env));
    });
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Release(done);
    // Gives up the creator's reference once the handler has returned. A host that wants to keep
    // the environment must have added its own reference inside the handler; otherwise the object
    // is deleted here.
    obj_release(env);
  });
  return S_OK;
}

// Always refuses to be unloaded, in keeping with the pin taken above.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
