// The Windows answers behind "quiet during full-screen work" and "paused while away", on real
// Win32 calls: the idle time from GetLastInputInfo, the full-screen test (the notification state,
// else a window covering its monitor) with a window of the test's own in front, and the session's
// lock state from the session-notification window.
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <wtsapi32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>

#include "platform/foreground.h"
#include "platform/presence.h"
#include "platform/win32/foreground_win32.h"
#include "platform/win32/presence_win32.h"
#include "support/win32_support.h"

namespace tovika::platform::win32 {
namespace {

using namespace std::chrono_literals;

// ---- idle time

TEST(Win32Idle, IsSaneAndStartsAgainAtInput) {
  const auto before = idle_since_last_input();
  ASSERT_TRUE(before.has_value()) << "GetLastInputInfo failed";
  // Never longer than the system has been up.
  EXPECT_LE(before->count(), static_cast<long long>(GetTickCount64()));

  // A mouse move is input: the counter starts again from it.
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = 1;
  in.mi.dy = 1;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;
  ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
  win32_testing::pump_until([] { return false; }, 50ms);
  const auto after = idle_since_last_input();
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(after->count(), 2000) << "idle " << after->count() << " ms right after a mouse move";

  // And it grows while nothing happens.
  win32_testing::pump_until([] { return false; }, 300ms);
  const auto later = idle_since_last_input();
  ASSERT_TRUE(later.has_value());
  EXPECT_GE(later->count(), after->count() + 250);
}

// ---- full-screen

// A plain top-level window of this thread at the given rectangle, shown and brought to the front.
struct TestWindow {
  HWND hwnd = nullptr;

  explicit TestWindow(const RECT& r, DWORD style = WS_POPUP | WS_VISIBLE) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"TovikaFullScreenTest";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"full-screen test", style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~TestWindow() {
    if (hwnd) DestroyWindow(hwnd);
  }

  bool to_front() {
    SetForegroundWindow(hwnd);
    return win32_testing::pump_until([&] { return GetForegroundWindow() == hwnd; }, 5s);
  }
  void place(const RECT& r) {
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    win32_testing::pump_until([] { return false; }, 50ms);
  }
};

RECT primary_monitor() {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  return mi.rcMonitor;
}

class Win32FullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    AllowSetForegroundWindow(ASFW_ANY);
    // What the notification state says here decides which path the test sees. Wine's call is a
    // stub that answers S_OK and QUNS_ACCEPTS_NOTIFICATIONS (5) whatever is in front, so under
    // Wine the window's rectangle decides; the log shows which it was.
    QUERY_USER_NOTIFICATION_STATE state{};
    const HRESULT hr = SHQueryUserNotificationState(&state);
    std::cout << "SHQueryUserNotificationState: hr=0x" << std::hex << static_cast<unsigned long>(hr) << std::dec
              << " state=" << static_cast<int>(state) << "\n";
  }

  std::unique_ptr<ForegroundQuery> query_ = make_foreground_query();
};

TEST_F(Win32FullScreen, AWindowCoveringItsMonitorInFrontIsFullScreenUntilItShrinks) {
  const RECT monitor = primary_monitor();
  ASSERT_GT(monitor.right - monitor.left, 400);
  TestWindow w(monitor);
  ASSERT_NE(w.hwnd, nullptr);
  ASSERT_TRUE(w.to_front()) << "the test window never came to the front";

  EXPECT_TRUE(window_covers_its_monitor(w.hwnd));
  EXPECT_TRUE(foreground_is_fullscreen());
  EXPECT_TRUE(query_->foreground_fullscreen());

  // Larger than the monitor (as a maximised window with its borders off screen) still covers it.
  w.place(RECT{monitor.left - 8, monitor.top - 8, monitor.right + 8, monitor.bottom + 8});
  EXPECT_TRUE(window_covers_its_monitor(w.hwnd));
  EXPECT_TRUE(query_->foreground_fullscreen());

  // One pixel short of the bottom edge (a window above the taskbar) is not full-screen.
  w.place(RECT{monitor.left, monitor.top, monitor.right, monitor.bottom - 1});
  EXPECT_FALSE(window_covers_its_monitor(w.hwnd));
  EXPECT_FALSE(query_->foreground_fullscreen());

  w.place(RECT{monitor.left + 100, monitor.top + 100, monitor.left + 500, monitor.top + 400});
  EXPECT_FALSE(window_covers_its_monitor(w.hwnd));
  EXPECT_FALSE(query_->foreground_fullscreen());
}

TEST_F(Win32FullScreen, HiddenOrMinimisedOrMissingWindowsAreNotFullScreen) {
  const RECT monitor = primary_monitor();
  TestWindow w(monitor);
  ASSERT_NE(w.hwnd, nullptr);
  ASSERT_TRUE(window_covers_its_monitor(w.hwnd));

  ShowWindow(w.hwnd, SW_MINIMIZE);
  win32_testing::pump_until([&] { return IsIconic(w.hwnd) != FALSE; }, 2s);
  EXPECT_FALSE(window_covers_its_monitor(w.hwnd));

  ShowWindow(w.hwnd, SW_RESTORE);
  win32_testing::pump_until([&] { return IsIconic(w.hwnd) == FALSE; }, 2s);
  ShowWindow(w.hwnd, SW_HIDE);
  EXPECT_FALSE(window_covers_its_monitor(w.hwnd));

  EXPECT_FALSE(window_covers_its_monitor(nullptr));
  EXPECT_FALSE(window_covers_its_monitor(GetDesktopWindow()));
}

// ---- lock state

TEST(Win32Lock, TheSessionAnswersUnlockedAndTheNotificationWindowFollowsLockAndUnlock) {
  Win32PresenceQuery q;
  ASSERT_NE(q.window(), nullptr) << "no window for the session notifications";
  EXPECT_TRUE(q.has_lock_signal()) << "WTSRegisterSessionNotification failed";
  EXPECT_TRUE(q.has_idle_counter());

  PresenceSample s = q.sample();
  EXPECT_FALSE(s.locked);
  ASSERT_TRUE(s.idle.has_value());

  // The session's notices as Windows sends them; each is seen by the next sample.
  struct Step {
    WPARAM notice;
    bool locked;
  };
  const Step steps[] = {
      {WTS_SESSION_LOCK, true},   {WTS_CONSOLE_CONNECT, true}, {WTS_SESSION_UNLOCK, false},
      {WTS_SESSION_LOGON, false}, {WTS_SESSION_LOCK, true},    {WTS_SESSION_UNLOCK, false},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(PostMessageW(q.window(), WM_WTSSESSION_CHANGE, step.notice, 1));
    EXPECT_EQ(q.sample().locked, step.locked) << "after notice " << step.notice;
  }
}

TEST(Win32Lock, ASecondQueryFindsTheWindowClassRegisteredAndWorks) {
  // The detector's thread makes its query; another one (a restart of the loops) must not fail
  // for the class the first registered.
  Win32PresenceQuery first;
  std::unique_ptr<PresenceQuery> second = make_presence_query();
  EXPECT_NE(first.window(), nullptr);
  EXPECT_TRUE(second->has_lock_signal());
  EXPECT_FALSE(second->sample().locked);
}

}  // namespace
}  // namespace tovika::platform::win32
