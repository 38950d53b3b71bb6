// The three background threads of the core. Each is a thin loop: a relative sleep, then one pass
// of its feature. They are detached and run until the process ends.
#include <chrono>
#include <memory>
#include <thread>

#include "app/startup.h"
#include "features/pomodoro.h"
#include "features/reminder.h"
#include "features/slacking.h"
#include "platform/foreground.h"

namespace tovika {

void start_background_threads(AppState& state, JsonStores& stores, Host& host, const Clock& clock) {
  using namespace std::chrono_literals;
  // std::thread reports a thread that cannot be created with std::system_error; it reaches
  // the caller, which treats it as fatal.
  std::thread([&state, &host, &clock] {
    for (;;) {
      std::this_thread::sleep_for(1s);
      reminder_tick(state, host, clock);
    }
  }).detach();

  std::thread([&state, &stores, &host, &clock] {
    for (;;) {
      std::this_thread::sleep_for(1s);
      pomodoro_tick(state, stores, host, clock);
    }
  }).detach();

  std::thread([&state, &stores, &host, &clock] {
    // The query may hold a connection to the display; it belongs to this thread alone.
    const std::unique_ptr<platform::ForegroundQuery> query = platform::make_foreground_query();
    for (;;) {
      std::this_thread::sleep_for(2s);
      slacking_tick(state, stores, host, clock, *query);
    }
  }).detach();
}

}  // namespace tovika
