// The three background threads of the core. Each is a thin loop: a relative sleep, then one pass
// of its feature (the detector's pass also follows the full-screen state, the user's presence and
// calls). They are detached
// and run until the process ends.
#include "app/threads.h"

#include <thread>
#include <utility>

#include "app/startup.h"
#include "features/attention.h"
#include "features/pomodoro.h"
#include "features/reminder.h"
#include "features/slacking.h"

namespace tovika {

namespace {

template <class Pass>
void run_loop(std::chrono::nanoseconds period, const std::atomic<bool>* stop, std::atomic<int>* ended, Pass&& pass) {
  for (;;) {
    std::this_thread::sleep_for(period);
    if (stop && stop->load()) break;
    pass();
  }
  if (ended) ended->fetch_add(1);
}

}  // namespace

void start_background_loops(AppState& state, JsonStores& stores, Host& host, const Clock& clock,
                            BackgroundLoops loops) {
  // std::thread reports a thread that cannot be created with std::system_error; it reaches the
  // caller, which treats it as fatal.
  std::thread([&state, &stores, &host, &clock, period = loops.reminder_period, stop = loops.stop, ended = loops.ended] {
    run_loop(period, stop, ended, [&] { reminder_tick(state, stores, host, clock); });
  }).detach();

  std::thread([&state, &stores, &host, &clock, period = loops.pomodoro_period, stop = loops.stop, ended = loops.ended] {
    run_loop(period, stop, ended, [&] { pomodoro_tick(state, stores, host, clock); });
  }).detach();

  std::thread([&state, &stores, &host, &clock, period = loops.slacking_period, stop = loops.stop, ended = loops.ended,
               make_query = std::move(loops.make_query), make_presence = std::move(loops.make_presence),
               make_calls = std::move(loops.make_calls)] {
    // The queries may hold a connection to the display and a bus subscription; they belong to
    // this thread alone. Each pass first looks at the full-screen state and the user's presence,
    // so that a slacking alert of the same pass is already held when it should be.
    const std::unique_ptr<platform::ForegroundQuery> query = make_query ? make_query() : nullptr;
    const std::unique_ptr<platform::PresenceQuery> presence = make_presence ? make_presence() : nullptr;
    const std::unique_ptr<platform::CallSignal> calls = make_calls ? make_calls() : nullptr;
    run_loop(period, stop, ended, [&] {
      if (query && presence) attention_tick(state, host, clock, *query, *presence, calls.get());
      if (query) slacking_tick(state, stores, host, clock, *query);
    });
  }).detach();
}

void start_background_threads(AppState& state, JsonStores& stores, Host& host, const Clock& clock) {
  start_background_loops(state, stores, host, clock, BackgroundLoops{});
}

}  // namespace tovika
