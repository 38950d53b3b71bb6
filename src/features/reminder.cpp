#include "features/reminder.h"

#include <string>
#include <vector>

#include "features/app_state.h"
#include "core/host.h"
#include "features/pause.h"
#include "features/schedule.h"
#include "features/settings.h"
#include "features/stats.h"

namespace tovika {

namespace {

constexpr std::string_view kWater = "water";
constexpr std::string_view kStretch = "stretch";

}  // namespace

ReminderTimers schedule_reminders(const Settings& s, Instant now) {
  return ReminderTimers{
      add_seconds_clamped(now, minutes_to_seconds_min1(s.reminder.water_interval)),
      add_seconds_clamped(now, minutes_to_seconds_min1(s.reminder.stretch_interval)),
      false,
  };
}

void restart_reminders(AppState& state, const Clock& clock) {
  // The new lengths are copied out first; the settings lock is released before the timer lock.
  Settings lengths;
  state.settings.with_read([&](const Settings& s) {
    lengths.reminder.water_interval = s.reminder.water_interval;
    lengths.reminder.stretch_interval = s.reminder.stretch_interval;
  });
  state.reminders.with([&](ReminderTimers& t) { t = schedule_reminders(lengths, clock.now()); });
}

void snooze_reminder(AppState& state, const Clock& clock, std::string_view kind, std::uint64_t minutes) {
  // 0 minutes snoozes for one minute; the snooze replaces the due instant.
  const std::uint64_t secs = minutes_to_seconds_min1(minutes);
  state.reminders.with([&](ReminderTimers& t) {
    const Instant now = clock.now();
    if (kind == kStretch) {
      t.next_stretch = add_seconds_clamped(now, secs);
    } else if (kind == kWater) {
      t.next_water = add_seconds_clamped(now, secs);
    }
  });
}

void reminder_tick(AppState& state, JsonStores& stores, Host& host, const Clock& clock) {
  // While the user has paused the reminders nothing falls due: what falls due meanwhile comes
  // once the pause ends, not counted as shown before.
  if (pause_tick(state, stores, host, clock)) return;
  // Away from the desk both countdowns stand still; the return restarts them in full.
  if (reminders_paused(state)) return;

  struct Config {
    bool water_enabled;
    std::uint64_t water_secs;
    std::string water_text;
    bool stretch_enabled;
    std::uint64_t stretch_secs;
    std::string stretch_text;
  };
  const Config cfg = state.settings.with_read([](const Settings& s) {
    return Config{
        s.reminder.water_enabled,   minutes_to_seconds_min1(s.reminder.water_interval),   s.reminder.water_text,
        s.reminder.stretch_enabled, minutes_to_seconds_min1(s.reminder.stretch_interval), s.reminder.stretch_text};
  });

  struct Due {
    bool water = false;
    bool stretch = false;
  };
  const bool off_hours = outside_working_hours(state, clock);
  const Due due = state.reminders.with([&](ReminderTimers& t) {
    Due d;
    const Instant now = clock.now();
    // Outside working hours nothing falls due; the first pass inside them starts both countdowns
    // in full, so the morning does not open with every reminder the night piled up.
    if (off_hours) {
      t.resting = true;
      return d;
    }
    if (t.resting) {
      t = ReminderTimers{add_seconds_clamped(now, cfg.water_secs), add_seconds_clamped(now, cfg.stretch_secs), false};
      return d;
    }
    // A disabled kind is neither tested nor advanced; a due one restarts from this pass's now.
    if (cfg.water_enabled && now >= t.next_water) {
      t.next_water = add_seconds_clamped(now, cfg.water_secs);
      d.water = true;
    }
    if (cfg.stretch_enabled && now >= t.next_stretch) {
      t.next_stretch = add_seconds_clamped(now, cfg.stretch_secs);
      d.stretch = true;
    }
    return d;
  });

  if (due.water) {
    const std::uint32_t count = water_count_for_reminder(state, stores, clock);
    Json payload = Json::object();
    payload["kind"] = std::string(kWater);
    payload["text"] = cfg.water_text;
    payload["count_today"] = count;
    emit_bubble(state, host, "reminder-fired", std::move(payload));
  }
  if (due.stretch) {
    Json payload = Json::object();
    payload["kind"] = std::string(kStretch);
    payload["text"] = cfg.stretch_text;
    payload["count_today"] = std::uint32_t{0};
    emit_bubble(state, host, "reminder-fired", std::move(payload));
  }
}

}  // namespace tovika
