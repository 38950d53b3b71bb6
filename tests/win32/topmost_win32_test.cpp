// set_always_on_top on Windows, for real: the keeper thread holds a window in the topmost band
// through SetWindowPos, and a clear leaves it reliably not topmost without ever deadlocking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/topmost_win32.h"
#include "support/win32_support.h"

namespace tovika::platform::win32 {
namespace {

using namespace std::chrono_literals;
using win32_testing::pump_until;

bool is_topmost(HWND w) { return (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// True when `upper` comes before `lower` in the z-order.
bool is_above(HWND upper, HWND lower) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w == lower) return true;
  return false;
}

// A visible top-level window of this thread, destroyed at the end of the test.
class Window {
 public:
  explicit Window(int x) {
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TovikaTopmostTest";
      return RegisterClassExW(&wc);
    }();
    (void)atom;
    hwnd_ = CreateWindowExW(0, L"TovikaTopmostTest", L"pet", WS_POPUP | WS_VISIBLE, x, 50, 160, 120, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    pump_until([] { return false; }, 20ms);
  }
  ~Window() { DestroyWindow(hwnd_); }
  HWND get() const { return hwnd_; }
  NativeWindowHandle handle() const { return {NativeWindowHandle::Kind::Win32, hwnd_}; }

 private:
  HWND hwnd_ = nullptr;
};

TEST(Win32Topmost, TwoCallsStartOneKeeperAndAClearEndsItWithTheWindowNotTopmost) {
  Window pet(50);
  ASSERT_NE(pet.get(), nullptr);
  TopmostKeeper keeper;
  set_always_on_top(keeper, pet.handle(), true);
  set_always_on_top(keeper, pet.handle(), true);
  EXPECT_EQ(keeper.started_count(), 1);
  // The keeper calls SetWindowPos from its own thread; it completes when this thread pumps.
  ASSERT_TRUE(pump_until([&] { return is_topmost(pet.get()); }, 5s));

  set_always_on_top(keeper, pet.handle(), false);  // on the window's own thread
  EXPECT_FALSE(keeper.flag());
  EXPECT_FALSE(keeper.thread_running());
  EXPECT_FALSE(is_topmost(pet.get()));
  // No late assertion of the keeper comes back to make it topmost again.
  pump_until([] { return false; }, 100ms);
  EXPECT_FALSE(is_topmost(pet.get()));
}

TEST(Win32Topmost, AClearWhileTheKeeperWaitsOnTheWindowsThreadDoesNotDeadlock) {
  // The keeper's SetWindowPos on a window of this thread waits until this thread dispatches it.
  // Clearing from here while it waits must dispatch it, not wait for the keeper blindly (which
  // would stall, and the pending assertion would make the window topmost again afterwards).
  Window pet(60);
  for (int round = 0; round < 3; ++round) {
    TopmostKeeper keeper;
    set_always_on_top(keeper, pet.handle(), true);
    // Without dispatching anything, wait until the keeper's call is waiting on this thread.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) && std::chrono::steady_clock::now() < deadline)
      Sleep(1);
    ASSERT_TRUE(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) << "the keeper never called SetWindowPos";

    const auto start = std::chrono::steady_clock::now();
    set_always_on_top(keeper, pet.handle(), false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "round " << round;
    EXPECT_FALSE(keeper.thread_running()) << "round " << round;
    EXPECT_FALSE(is_topmost(pet.get())) << "round " << round;
    pump_until([] { return false; }, 50ms);
    EXPECT_FALSE(is_topmost(pet.get())) << "round " << round;
  }
}

TEST(Win32Topmost, AClearRightAfterTheStartLeavesTheWindowNotTopmost) {
  Window pet(65);
  for (int round = 0; round < 5; ++round) {
    TopmostKeeper keeper;
    set_always_on_top(keeper, pet.handle(), true);
    set_always_on_top(keeper, pet.handle(), false);
    EXPECT_FALSE(keeper.thread_running()) << "round " << round;
    pump_until([] { return false; }, 30ms);
    EXPECT_FALSE(is_topmost(pet.get())) << "round " << round;
  }
}

TEST(Win32Topmost, AClearFromAnotherThreadWhileTheWindowsThreadPumps) {
  Window pet(70);
  TopmostKeeper keeper;
  set_always_on_top(keeper, pet.handle(), true);
  ASSERT_TRUE(pump_until([&] { return is_topmost(pet.get()); }, 5s));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    set_always_on_top(keeper, pet.handle(), false);
    done = true;
  });
  EXPECT_TRUE(pump_until([&] { return done.load(); }, 5s));
  worker.join();
  EXPECT_FALSE(is_topmost(pet.get()));
  EXPECT_FALSE(keeper.thread_running());
}

TEST(Win32Topmost, TheKeeperPutsTheWindowBackAboveAnotherTopmostWindow) {
  Window pet(80);
  Window other(120);
  TopmostKeeper keeper;
  set_always_on_top(keeper, pet.handle(), true);
  ASSERT_TRUE(pump_until([&] { return is_topmost(pet.get()); }, 5s));
  // Another program's topmost window comes up above the pet ...
  SetWindowPos(other.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(is_topmost(other.get()));
  // ... and within a few periods the pet is on top of the band again.
  EXPECT_TRUE(pump_until([&] { return is_above(pet.get(), other.get()); }, 2s));
  set_always_on_top(keeper, pet.handle(), false);
  EXPECT_FALSE(is_topmost(pet.get()));
  EXPECT_TRUE(is_topmost(other.get()));
}

TEST(Win32Topmost, WhileAKeeperRunsAStartForAnotherWindowChangesNothingForIt) {
  Window pet(90);
  Window preference(140);
  TopmostKeeper keeper;
  set_always_on_top(keeper, pet.handle(), true);
  set_always_on_top(keeper, preference.handle(), true);
  EXPECT_EQ(keeper.started_count(), 1);
  pump_until([] { return false; }, 100ms);
  EXPECT_TRUE(is_topmost(pet.get()));
  EXPECT_FALSE(is_topmost(preference.get()));
  set_always_on_top(keeper, pet.handle(), false);
}

TEST(Win32Topmost, AClearWithoutAKeeperJustMakesTheWindowNotTopmost) {
  Window pet(100);
  SetWindowPos(pet.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(is_topmost(pet.get()));
  TopmostKeeper keeper;
  set_always_on_top(keeper, pet.handle(), false);
  EXPECT_FALSE(is_topmost(pet.get()));
  EXPECT_EQ(keeper.started_count(), 0);
}

TEST(Win32Topmost, NoHandleOrOneThatIsNotAWin32WindowDoesNothing) {
  Window pet(110);
  TopmostKeeper keeper;
  set_always_on_top(keeper, std::nullopt, true);
  set_always_on_top(keeper, NativeWindowHandle{NativeWindowHandle::Kind::Other, pet.get()}, true);
  set_always_on_top(keeper, NativeWindowHandle{NativeWindowHandle::Kind::Win32, nullptr}, true);
  EXPECT_EQ(keeper.started_count(), 0);
  EXPECT_FALSE(keeper.flag());
  SetWindowPos(pet.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  set_always_on_top(keeper, NativeWindowHandle{NativeWindowHandle::Kind::Other, pet.get()}, false);
  EXPECT_TRUE(is_topmost(pet.get()));
}

TEST(Win32Topmost, AssertionsNeitherActivateNorMoveNorResize) {
  Window pet(150);
  Window active(300);
  SetForegroundWindow(active.get());
  const bool active_in_front = pump_until([&] { return GetForegroundWindow() == active.get(); }, 2s);
  RECT before{};
  GetWindowRect(pet.get(), &before);
  TopmostKeeper keeper;
  set_always_on_top(keeper, pet.handle(), true);
  ASSERT_TRUE(pump_until([&] { return is_topmost(pet.get()); }, 5s));
  pump_until([] { return false; }, 100ms);
  RECT after{};
  GetWindowRect(pet.get(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  if (active_in_front) {
    // The keeper's passes did not take the focus from the window that had it.
    EXPECT_EQ(GetForegroundWindow(), active.get());
  }
  set_always_on_top(keeper, pet.handle(), false);
}

}  // namespace
}  // namespace tovika::platform::win32
