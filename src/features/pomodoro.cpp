#include "features/pomodoro.h"

#include <chrono>
#include <string>

#include "features/app_state.h"
#include "features/pause.h"
#include "core/host.h"
#include "features/settings.h"
#include "features/stats.h"

namespace tovika {

namespace {

// Whole seconds from `now` until `end`, fractions dropped; 0 once `end` has passed.
std::uint64_t whole_seconds_until(Instant end, Instant now) {
  if (end <= now) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(end - now).count());
}

// Enters a phase of `length_secs` seconds measured from `now`. A length beyond what the monotonic
// clock can hold ends at the clock's last instant, and the remaining seconds then count down to
// that instant rather than claiming more time than the phase really has.
void enter_phase(PomodoroState& p, Phase phase, Instant now, std::uint64_t length_secs) {
  p.phase = phase;
  p.long_break = false;
  p.running = true;
  p.ends_at = add_seconds_clamped(now, length_secs);
  p.remaining_secs = whole_seconds_until(*p.ends_at, now);
}

void set_idle(PomodoroState& p) {
  p.phase = Phase::Idle;
  p.long_break = false;
  p.running = false;
  p.remaining_secs = 0;
  p.ends_at.reset();
}

}  // namespace

std::string_view phase_name(Phase p) {
  switch (p) {
    case Phase::Work:
      return "work";
    case Phase::Break:
      return "break";
    case Phase::Idle:
      break;
  }
  return "idle";
}

Json pomodoro_state_to_json(const PomodoroState& s) {
  Json j = Json::object();
  j["phase"] = std::string(phase_name(s.phase));
  j["remaining_secs"] = s.remaining_secs;
  j["running"] = s.running;
  j["long_break"] = s.long_break;
  return j;
}

void start_pomodoro(AppState& state, const Clock& clock) {
  const std::uint64_t work_minutes =
      state.settings.with_read([](const Settings& s) { return s.pomodoro.work_minutes; });
  const std::uint64_t w = minutes_to_seconds_min1(work_minutes);
  state.pomodoro.with([&](PomodoroState& p) { enter_phase(p, Phase::Work, clock.now(), w); });
}

void stop_pomodoro(AppState& state) {
  state.pomodoro.with([](PomodoroState& p) { set_idle(p); });
}

Json get_pomodoro_state(AppState& state) {
  const PomodoroState copy = state.pomodoro.read();
  return pomodoro_state_to_json(copy);
}

void pomodoro_tick(AppState& state, JsonStores& stores, Host& host, const Clock& clock) {
  // The break lengths in force at the start of this pass are the ones a work phase ending now gets.
  const PomodoroConfig cfg = state.settings.with_read([](const Settings& s) { return s.pomodoro; });
  const std::uint64_t b = minutes_to_seconds_min1(cfg.break_minutes);
  const std::uint64_t long_b = minutes_to_seconds_min1(cfg.long_break_minutes);

  enum class Outcome { Nothing, Tick, WorkEnded, BreakEnded };
  struct Pass {
    Outcome outcome = Outcome::Nothing;
    Phase phase = Phase::Idle;
    std::uint64_t remaining = 0;
    bool long_break = false;  // the break that begins (work ended), ends or ticks is the long one
  };

  const Pass pass = state.pomodoro.with([&](PomodoroState& p) -> Pass {
    if (!p.running) return {};
    if (!p.ends_at) {
      set_idle(p);
      return {};
    }
    const Instant now = clock.now();
    if (now >= *p.ends_at) {
      if (p.phase == Phase::Work) {
        // With the setting lowered below the count, the next completed phase takes the long break.
        ++p.work_done;
        const bool long_break = cfg.long_break_every > 0 && p.work_done >= cfg.long_break_every;
        enter_phase(p, Phase::Break, now, long_break ? long_b : b);
        if (long_break) {
          p.long_break = true;
          p.work_done = 0;
        }
        return {Outcome::WorkEnded, Phase::Work, 0, long_break};
      }
      const bool was_long = p.long_break;
      set_idle(p);
      return {Outcome::BreakEnded, Phase::Break, 0, was_long};
    }
    p.remaining_secs = whole_seconds_until(*p.ends_at, now);
    return {Outcome::Tick, p.phase, p.remaining_secs, p.long_break};
  });

  switch (pass.outcome) {
    case Outcome::Nothing:
      return;
    case Outcome::Tick: {
      Json payload = Json::object();
      payload["phase"] = std::string(phase_name(pass.phase));
      payload["remaining_secs"] = pass.remaining;
      payload["long_break"] = pass.long_break;
      host.emit("pomodoro-tick", payload, std::string(kMainWindow));
      return;
    }
    case Outcome::WorkEnded:
      count_completed_pomodoro(state, stores, clock);
      [[fallthrough]];
    case Outcome::BreakEnded: {
      Json payload = Json::object();
      payload["phase"] = std::string(phase_name(pass.phase));
      payload["long_break"] = pass.long_break;
      // Paused until tomorrow: the page takes the new phase without a chime, a jump or a bubble.
      if (pomodoro_end_quiet(state, clock)) payload["quiet"] = true;
      // The phase has ended and counted; only its bubble waits for a full-screen window or an
      // absence to end.
      emit_bubble(state, host, "pomodoro-finished", std::move(payload));
      return;
    }
  }
}

}  // namespace tovika
