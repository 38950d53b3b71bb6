#pragma once
// The water and stretch reminders: two countdowns on the monotonic clock.
#include <cstdint>
#include <string_view>

#include "core/clock.h"

namespace tovika {

struct ReminderTimers {
  Instant next_water{};
  Instant next_stretch{};
  // Outside working hours: the countdowns rest, and start again in full when the hours begin.
  bool resting = false;
};

struct Settings;
struct AppState;
class Host;
class JsonStores;

// Both countdowns restarted from `now` with the lengths of `s` (start-up and every settings save).
// Intervals and snoozes too long for the monotonic clock end at its last instant (they never fall
// due) instead of overflowing; see add_seconds_clamped.
ReminderTimers schedule_reminders(const Settings& s, Instant now);
void restart_reminders(AppState& state, const Clock& clock);
void snooze_reminder(AppState& state, const Clock& clock, std::string_view kind, std::uint64_t minutes);
// One pass of the scheduler after its sleep.
void reminder_tick(AppState& state, JsonStores& stores, Host& host, const Clock& clock);

}  // namespace tovika
