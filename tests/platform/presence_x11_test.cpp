// The Linux answers behind "quiet during full-screen work" and "paused while away", against a
// real X server with an EWMH window manager and a private session bus:
//  - the foreground query sees a window the window manager made full-screen, and an undecorated
//    window that covers the screen without that state;
//  - the presence query reads the X server's idle counter, which starts again at input;
//  - a screen saver on the session bus (a stand-in owning org.freedesktop.ScreenSaver or
//    org.gnome.ScreenSaver) is asked at start and heard through ActiveChanged.
//
// Runs only on the private desktop of its CTest entry (dbus-run-session around
// run-under-xvfb.sh, which sets TOVIKA_XVFB_REQUIRED); the discovered cases skip, so that no run
// ever touches a developer's own screen or screen saver.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foreground.h"
#include "platform/presence.h"

// Xlib last: its macros (None, Status, Bool …) would otherwise rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Status
#undef Bool

namespace {

using namespace std::chrono_literals;
using tovika::platform::make_foreground_query;
using tovika::platform::make_presence_query;

bool on_private_desktop() {
  const char* v = std::getenv("TOVIKA_XVFB_REQUIRED");
  return v && *v && std::string(v) != "0";
}

// Asks `done` every 20 ms until it answers true or `limit` has passed; answers it once more then.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

class PrivateDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_private_desktop()) GTEST_SKIP() << "runs on the private desktop of its CTest entry only";
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus && *bus) << "no private session bus";
    // logind lives on the system bus; none here, so the screen saver alone speaks of locking.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr) << "no X display";
    ASSERT_TRUE(eventually([&] { return root_property(atom("_NET_SUPPORTING_WM_CHECK")) != 0; }, 10s))
        << "no EWMH window manager came up";
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }

  Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

  // The first 32-bit item of a property of the root window; 0 when missing.
  unsigned long root_property(Atom prop) { return window_property(DefaultRootWindow(dpy_), prop, 0); }

  unsigned long window_property(Window w, Atom prop, long index) {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(dpy_, w, prop, 0, 64, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        data && format == 32 && static_cast<unsigned long>(index) < n)
      value = reinterpret_cast<unsigned long*>(data)[index];
    if (data) XFree(data);
    return value;
  }

  bool has_state(Window w, Atom state) {
    for (long i = 0; i < 16; ++i)
      if (window_property(w, atom("_NET_WM_STATE"), i) == state) return true;
    return false;
  }

  void send_to_root(Window w, Atom message, long l0, long l1, long l2 = 0, long l3 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = message;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy_);
  }

  // A mapped window, made the active one by the window manager.
  Window front_window(int x, int y, unsigned w, unsigned h, bool decorated = true) {
    const Window win = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, w, h, 0, 0, 0xffffff);
    XStoreName(dpy_, win, "presence test");
    if (!decorated) {
      // _MOTIF_WM_HINTS: flags = decorations, decorations = none.
      long hints[5] = {2, 0, 0, 0, 0};
      XChangeProperty(dpy_, win, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(hints), 5);
    }
    // A window manager that has just announced itself may still drop a map request it gets
    // while it takes over the screen: the request is made again until the window shows.
    int tries = 0;
    EXPECT_TRUE(eventually([&] {
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy_, win, &a) && a.map_state == IsViewable) return true;
      if (tries++ % 10 == 0) {
        XMapWindow(dpy_, win);
        XFlush(dpy_);
      }
      return false;
    })) << "the window manager never mapped the test window";
    // A request made before the window manager took the window on is dropped: asked again until
    // it has been granted.
    EXPECT_TRUE(eventually([&] {
      if (root_property(atom("_NET_ACTIVE_WINDOW")) == win) return true;
      send_to_root(win, atom("_NET_ACTIVE_WINDOW"), 2, 0);
      return false;
    })) << "the window manager never made the test window active";
    return win;
  }

  Display* dpy_ = nullptr;
};

// ---- full-screen

TEST_F(PrivateDesktop, TheWindowManagersFullScreenStateOfTheActiveWindowIsSeen) {
  auto query = make_foreground_query();
  const Window win = front_window(60, 60, 300, 200);
  EXPECT_FALSE(query->foreground_fullscreen()) << "a small window counts as full-screen";

  const Atom fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
  send_to_root(win, atom("_NET_WM_STATE"), 1 /* add */, static_cast<long>(fullscreen), 0, 1);
  ASSERT_TRUE(eventually([&] { return has_state(win, fullscreen); })) << "the window manager ignored the request";
  EXPECT_TRUE(eventually([&] { return query->foreground_fullscreen(); }));

  send_to_root(win, atom("_NET_WM_STATE"), 0 /* remove */, static_cast<long>(fullscreen), 0, 1);
  ASSERT_TRUE(eventually([&] { return !has_state(win, fullscreen); }));
  EXPECT_TRUE(eventually([&] { return !query->foreground_fullscreen(); }));
  XDestroyWindow(dpy_, win);
}

TEST_F(PrivateDesktop, AnUndecoratedWindowCoveringTheScreenIsFullScreenWithoutTheState) {
  auto query = make_foreground_query();
  const int sw = DisplayWidth(dpy_, DefaultScreen(dpy_));
  const int sh = DisplayHeight(dpy_, DefaultScreen(dpy_));
  const Window win = front_window(0, 0, sw, sh, false);
  ASSERT_FALSE(has_state(win, atom("_NET_WM_STATE_FULLSCREEN")));
  // The window itself must cover the screen first. A window manager busy taking the screen over
  // (a loaded machine) may place a window it adopts elsewhere: it is asked again.
  auto covers_screen = [&] {
    int x = 0, y = 0;
    Window child = 0, root = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XSync(dpy_, False);
    if (!XGetGeometry(dpy_, win, &root, &x, &y, &w, &h, &border, &depth)) return false;
    if (!XTranslateCoordinates(dpy_, win, root, 0, 0, &x, &y, &child)) return false;
    return x <= 0 && y <= 0 && x + static_cast<int>(w) >= sw && y + static_cast<int>(h) >= sh;
  };
  int asked = 0;
  if (!eventually([&] {
        if (covers_screen()) return true;
        if (asked++ % 25 == 0) {
          XMoveResizeWindow(dpy_, win, 0, 0, sw, sh);
          XFlush(dpy_);
        }
        return false;
      }))
    GTEST_SKIP() << "the window manager did not let the test window cover the screen";
  EXPECT_TRUE(eventually([&] { return query->foreground_fullscreen(); })) << "a screen-sized window is not seen";

  // One row short of the screen: an ordinary window.
  XMoveResizeWindow(dpy_, win, 0, 0, sw, sh - 1);
  XFlush(dpy_);
  EXPECT_TRUE(eventually([&] { return !query->foreground_fullscreen(); }));
  XDestroyWindow(dpy_, win);
}

// ---- idle counter

TEST_F(PrivateDesktop, TheIdleCounterStartsAgainAtInputAndGrowsWithout) {
  auto query = make_presence_query();
  ASSERT_TRUE(query->sample().idle.has_value());
  EXPECT_TRUE(query->has_idle_counter());

  // Input as a device gives it (XTest), as a user's mouse would.
  ASSERT_EQ(std::system("xdotool mousemove_relative -- 3 3"), 0) << "xdotool is missing";
  const auto after = query->sample().idle;
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(after->count(), 1000) << "idle " << after->count() << " ms right after a mouse move";
  std::this_thread::sleep_for(300ms);
  const auto later = query->sample().idle;
  ASSERT_TRUE(later.has_value());
  EXPECT_GE(later->count(), after->count() + 250);
}

// ---- screen saver on the session bus

struct SaverService {
  const char* name;
  const char* path;
  const char* interface;
};

const SaverService kFreedesktop{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                "org.freedesktop.ScreenSaver"};
const SaverService kGnome{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"};

// A screen saver that answers GetActive and emits ActiveChanged, on a bus connection and a thread
// of its own (the query under test calls it synchronously from the test's thread).
class ScreenSaverStandIn {
 public:
  ScreenSaverStandIn(const SaverService& service, bool active) : service_(service), active_(active) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    started_.wait(lock, [&] { return state_ != State::Starting; });
  }
  ~ScreenSaverStandIn() {
    if (loop_) {
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    }
    thread_.join();
  }

  bool running() const { return state_ == State::Running; }

  void set_active(bool on) {
    active_ = on;
    g_dbus_connection_emit_signal(conn_, nullptr, service_.path, service_.interface, "ActiveChanged",
                                  g_variant_new("(b)", on), nullptr);
    g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
  }

 private:
  enum class State { Starting, Running, Failed };

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                      GDBusMethodInvocation* invocation, gpointer self) {
    auto* s = static_cast<ScreenSaverStandIn*>(self);
    if (g_strcmp0(method, "GetActive") == 0)
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", s->active_.load()));
    else
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }

  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    const std::string xml = std::string("<node><interface name='") + service_.interface +
                            "'><method name='GetActive'><arg type='b' direction='out'/></method>"
                            "<signal name='ActiveChanged'><arg type='b'/></signal></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    conn_ = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = conn_ && info;
    guint object = 0;
    if (ok) {
      static const GDBusInterfaceVTable vtable{&ScreenSaverStandIn::on_call, nullptr, nullptr, {}};
      object =
          g_dbus_connection_register_object(conn_, service_.path, info->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply =
          g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", service_.name, 4u /* do not queue */),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      guint32 result = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      ok = object != 0 && result == 1 /* primary owner */;
    }
    if (ok) loop_ = g_main_loop_new(context_, FALSE);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = ok ? State::Running : State::Failed;
    }
    started_.notify_all();
    if (loop_) {
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
    }
    if (object) g_dbus_connection_unregister_object(conn_, object);
    if (conn_) {
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  SaverService service_;
  std::atomic<bool> active_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::atomic<State> state_{State::Starting};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
};

TEST_F(PrivateDesktop, WithoutAScreenSaverOnTheBusThereIsNoLockSignal) {
  auto query = make_presence_query();
  EXPECT_FALSE(query->sample().locked);
  EXPECT_FALSE(query->has_lock_signal());
  EXPECT_TRUE(query->has_idle_counter());
}

TEST_F(PrivateDesktop, AScreenSaverIsAskedAtStartAndHeardWhenItChanges) {
  struct Case {
    const SaverService* service;
    bool active_at_start;
  };
  for (const Case& c : {Case{&kFreedesktop, false}, Case{&kFreedesktop, true}, Case{&kGnome, false}}) {
    SCOPED_TRACE(std::string(c.service->name) + (c.active_at_start ? ", active at start" : ", idle at start"));
    ScreenSaverStandIn saver(*c.service, c.active_at_start);
    ASSERT_TRUE(saver.running()) << "the stand-in could not own " << c.service->name;
    auto query = make_presence_query();
    EXPECT_TRUE(query->has_lock_signal());
    EXPECT_EQ(query->sample().locked, c.active_at_start);

    saver.set_active(!c.active_at_start);
    EXPECT_TRUE(eventually([&] { return query->sample().locked == !c.active_at_start; }));
    saver.set_active(c.active_at_start);
    EXPECT_TRUE(eventually([&] { return query->sample().locked == c.active_at_start; }));
  }
}

TEST_F(PrivateDesktop, AScreenSaverThatStartsLaterIsHeard) {
  auto query = make_presence_query();
  ASSERT_FALSE(query->has_lock_signal());
  ScreenSaverStandIn saver(kFreedesktop, false);
  ASSERT_TRUE(saver.running());
  saver.set_active(true);
  EXPECT_TRUE(eventually([&] { return query->sample().locked; }));
  EXPECT_TRUE(query->has_lock_signal());
  saver.set_active(false);
  EXPECT_TRUE(eventually([&] { return !query->sample().locked; }));
}

}  // namespace
