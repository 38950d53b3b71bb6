#pragma once
// The loops behind start_background_threads, with their periods and the detector's query made
// adjustable so that tests can run the real loops quickly and stop them again.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/call_signal.h"
#include "platform/foreground.h"
#include "platform/presence.h"

namespace tovika {

struct AppState;
class Clock;
class Host;
class JsonStores;

struct BackgroundLoops {
  std::chrono::nanoseconds reminder_period = std::chrono::seconds(1);
  std::chrono::nanoseconds pomodoro_period = std::chrono::seconds(1);
  std::chrono::nanoseconds slacking_period = std::chrono::seconds(2);
  // Called on the detector's own thread before its first pass.
  std::function<std::unique_ptr<platform::ForegroundQuery>()> make_query = platform::make_foreground_query;
  // Also called on the detector's thread before its first pass (idle time and lock state).
  std::function<std::unique_ptr<platform::PresenceQuery>()> make_presence = platform::make_presence_query;
  // Also on the detector's thread: whether a microphone or camera is in use (a call).
  std::function<std::unique_ptr<platform::CallSignal>()> make_calls = platform::make_call_signal;
  // When set, each loop ends once the flag is true (checked after every sleep) and then adds
  // one to `ended`. The program leaves both unset: its loops run until the process ends.
  const std::atomic<bool>* stop = nullptr;
  std::atomic<int>* ended = nullptr;
};

// Starts the reminder scheduler, the pomodoro ticker and the slacking detector, in that order, as
// detached threads; each loop sleeps its period (relative) and then runs one pass. Throws
// std::system_error when a thread cannot be started.
void start_background_loops(AppState& state, JsonStores& stores, Host& host, const Clock& clock, BackgroundLoops loops);

}  // namespace tovika
