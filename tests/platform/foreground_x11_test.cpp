// The X11 foreground query against a real window on a real X server: a small helper program,
// copied into a folder whose name holds a blacklist keyword, is made the active window by the
// window manager, and the query (and the slacking detector on top of it) must see it.
//
// Needs a display with an EWMH window manager; tests/platform/run-under-xvfb.sh provides one
// (Xvfb + openbox) and sets TOVIKA_XVFB_REQUIRED so that a missing display fails instead of
// skipping.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "features/app_state.h"
#include "core/json_store.h"
#include "platform/foreground.h"
#include "support/fakes.h"

// Xlib last: its macros (None, Status, Bool …) would otherwise rewrite names in the headers above.
#include <X11/Xlib.h>
#undef None
#undef Status
#undef Bool

#ifndef FG_WINDOW_HELPER
#error "FG_WINDOW_HELPER must name the helper window program"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tovika::platform::ForegroundApp;
using tovika::platform::make_foreground_query;

bool xvfb_required() {
  const char* v = std::getenv("TOVIKA_XVFB_REQUIRED");
  return v && *v && std::string(v) != "0";
}

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// Waits until a window manager announces itself on the root window (up to `limit`).
bool wait_for_window_manager(Display* dpy, std::chrono::milliseconds limit) {
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success) {
      const bool found = data && n == 1;
      if (data) XFree(data);
      if (found) return true;
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// The helper program, running with its window mapped.
class HelperWindow {
 public:
  HelperWindow(const fs::path& exe, std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      std::string prog = exe.string();
      argv.push_back(prog.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    FILE* f = fdopen(out[0], "r");
    unsigned long id = 0;
    if (f && std::fscanf(f, "%lu", &id) == 1) window_ = id;
    if (f) std::fclose(f);
  }
  ~HelperWindow() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      int status;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
  }
  HelperWindow(const HelperWindow&) = delete;
  HelperWindow& operator=(const HelperWindow&) = delete;

  Window window() const { return window_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  Window window_ = 0;
};

// Asks the window manager to activate `w`, as a pager or a taskbar would.
void request_activation(Display* dpy, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // source: a pager
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy);
}

class ForegroundX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) {
      if (xvfb_required()) FAIL() << "DISPLAY is not set";
      GTEST_SKIP() << "no X display (run through run-under-xvfb.sh)";
    }
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    if (!wait_for_window_manager(dpy_, xvfb_required() ? 10s : 0ms)) {
      if (xvfb_required()) FAIL() << "no EWMH window manager came up";
      GTEST_SKIP() << "the display has no EWMH window manager";
    }
    // The helper is copied (not linked: /proc/PID/exe names the real file) into a folder whose
    // name carries the keyword, under a file name that does not.
    folder_ = tmp_.path() / "bilibili-tools";
    fs::create_directories(folder_);
    exe_ = folder_ / "demo-player.bin";
    fs::copy_file(FG_WINDOW_HELPER, exe_);
    exe_ = fs::canonical(exe_);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }

  // Activates the helper's window and waits until the query reports its executable.
  std::optional<ForegroundApp> activate_and_query(tovika::platform::ForegroundQuery& q, Window w) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::optional<ForegroundApp> seen;
    do {
      request_activation(dpy_, w);
      std::this_thread::sleep_for(50ms);
      seen = q.query();
      if (seen && seen->path == exe_.string()) return seen;
    } while (std::chrono::steady_clock::now() < until);
    return seen;
  }

  tovika::testing::TempDir tmp_;
  fs::path folder_, exe_;
  Display* dpy_ = nullptr;
};

// The name: the class part of WM_CLASS, else its instance part, else the executable's file name
// without its last extension.
struct NameCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ForegroundX11NameTest : public ForegroundX11Test, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ForegroundX11NameTest, ReportsPathAndName) {
  const NameCase c = GetParam();
  HelperWindow helper(exe_, c.args);
  ASSERT_NE(helper.window(), 0u) << "the helper window did not come up";
  const auto query = make_foreground_query();
  const auto app = activate_and_query(*query, helper.window());
  ASSERT_TRUE(app.has_value()) << "the query never answered";
  EXPECT_EQ(app->path, exe_.string());
  EXPECT_EQ(app->name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(WmClass, ForegroundX11NameTest,
                         ::testing::Values(NameCase{"Class", {"demoplayer", "DemoPlayer"}, "DemoPlayer"},
                                           NameCase{"InstanceWhenClassEmpty", {"demoplayer", ""}, "demoplayer"},
                                           NameCase{"FileStemWithoutClass", {"-"}, "demo-player"},
                                           // WM_CLASS is Latin-1 text; it reaches the detector as UTF-8.
                                           NameCase{"Latin1Class", {"demoplayer", "Caf\xe9"}, "Caf\u00e9"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForegroundX11Test, DetectorAlertsOnceWithinACoolDown) {
  HelperWindow helper(exe_, {"demoplayer", "DemoPlayer"});
  ASSERT_NE(helper.window(), 0u);
  const auto query = make_foreground_query();
  ASSERT_TRUE(activate_and_query(*query, helper.window()).has_value());

  tovika::testing::FakeClock clock;
  tovika::testing::RecordingHost host;
  tovika::JsonStores stores(tmp_.path() / "data");
  tovika::Settings settings;  // the default blacklist holds "bilibili"
  tovika::AppState state(settings, tovika::default_stats(clock), tovika::schedule_reminders(settings, clock.now()));
  // A minute of detector passes, 2 s apart on the fake clock: the name does not match, the path
  // does, and the cool-down lets exactly one alert through.
  for (int i = 0; i < 30; ++i) {
    tovika::slacking_tick(state, stores, host, clock, *query);
    clock.advance(2s);
  }
  const auto events = host.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "slacking-detected");
  EXPECT_EQ(events[0].payload.at("app_name"), "DemoPlayer");
  EXPECT_EQ(events[0].target, std::optional<std::string>("main"));
  EXPECT_EQ(state.stats.read().today.slacking_hits, 1u);
}

// Sets DISPLAY for the life of the object.
class DisplayOverride {
 public:
  explicit DisplayOverride(const char* value) {
    if (const char* old = std::getenv("DISPLAY")) saved_ = old;
    setenv("DISPLAY", value, 1);
  }
  ~DisplayOverride() {
    if (saved_)
      setenv("DISPLAY", saved_->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

 private:
  std::optional<std::string> saved_;
};

// Runs without any X server: a display that cannot be reached gives a query that answers nothing.
TEST(ForegroundX11NoDisplay, UnreachableDisplayAnswersNothing) {
  DisplayOverride unreachable(":4093");
  const auto query = make_foreground_query();
  ASSERT_NE(query, nullptr);
  EXPECT_FALSE(query->query().has_value());
  EXPECT_FALSE(query->query().has_value());
}

// A query made while the display could not be reached starts answering once it can.
TEST_F(ForegroundX11Test, AQueryMadeWithoutADisplayAnswersOnceTheDisplayIsThere) {
  std::unique_ptr<tovika::platform::ForegroundQuery> query;
  {
    DisplayOverride unreachable(":4093");
    query = make_foreground_query();
    EXPECT_FALSE(query->query().has_value());
  }
  HelperWindow helper(exe_, {"demoplayer", "DemoPlayer"});
  ASSERT_NE(helper.window(), 0u);
  const auto app = activate_and_query(*query, helper.window());
  ASSERT_TRUE(app.has_value()) << "the query never tried the display again";
  EXPECT_EQ(app->name, "DemoPlayer");
}

}  // namespace
