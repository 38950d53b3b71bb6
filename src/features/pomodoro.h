#pragma once
// The pomodoro timer: one work phase, one break phase, then idle. The break is a long one after
// every `long_break_every`-th completed work phase when that setting is above 0.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "core/json.h"

namespace tovika {

enum class Phase { Idle, Work, Break };
std::string_view phase_name(Phase p);

// Invariant: phase Idle exactly when !running, and then no ends_at and remaining_secs 0.
struct PomodoroState {
  Phase phase = Phase::Idle;
  bool running = false;
  std::uint64_t remaining_secs = 0;
  std::optional<Instant> ends_at;
  bool long_break = false;  // the break phase running is the long one; false in any other phase
  // Work phases completed since the last long break began. It lives in memory only: a restart of
  // the program (a new day, a reboot) begins a fresh cycle, as it does for the running pomodoro
  // itself, which is not kept either; a count carried over from yesterday would hand out a long
  // break after the first pomodoro of the morning.
  std::uint64_t work_done = 0;
};

Json pomodoro_state_to_json(const PomodoroState& s);  // {phase, remaining_secs, running, long_break}

class JsonStores;
class Host;
struct AppState;

// A work or break length too long for the monotonic clock ends the phase at the clock's last
// instant, and remaining_secs then counts the seconds to that instant (add_seconds_clamped).
void start_pomodoro(AppState& state, const Clock& clock);
void stop_pomodoro(AppState& state);
Json get_pomodoro_state(AppState& state);
// One pass of the ticker after its sleep.
void pomodoro_tick(AppState& state, JsonStores& stores, Host& host, const Clock& clock);

}  // namespace tovika
