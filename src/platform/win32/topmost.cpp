#include "platform/win32/topmost_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace tovika::platform::win32 {

namespace {

constexpr UINT kFlags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;  // 0x13

// Runs the messages other threads sent to this one (a cross-thread SetWindowPos is one), without
// taking posted messages from the thread's own loop.
void dispatch_sent_messages() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

bool assert_topmost(void* hwnd) {
  return SetWindowPos(static_cast<HWND>(hwnd), HWND_TOPMOST, 0, 0, 0, 0, kFlags) != FALSE;
}

bool clear_topmost(void* hwnd) {
  return SetWindowPos(static_cast<HWND>(hwnd), HWND_NOTOPMOST, 0, 0, 0, 0, kFlags) != FALSE;
}

void set_always_on_top(TopmostKeeper& keeper, const std::optional<NativeWindowHandle>& handle, bool always_on_top,
                       std::chrono::milliseconds wait) {
  if (!handle || handle->kind != NativeWindowHandle::Kind::Win32 || !handle->value) return;
  void* hwnd = handle->value;

  if (always_on_top) {
    try {
      keeper.start([hwnd] { assert_topmost(hwnd); });  // false: a keeper already runs
    } catch (const std::system_error&) {
      std::fputs("failed to spawn thread\n", stderr);
      std::abort();
    }
    return;
  }

  keeper.stop(std::chrono::milliseconds(0));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (keeper.thread_running() && !keeper.flag() && std::chrono::steady_clock::now() < deadline) {
    dispatch_sent_messages();
    // Wake for the next sent message or after a millisecond to look at the keeper again.
    MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_SENDMESSAGE, 0);
  }
  dispatch_sent_messages();
  clear_topmost(hwnd);
}

}  // namespace tovika::platform::win32
