#include "features/attention.h"

#include <chrono>
#include <string>

#include "core/host.h"
#include "features/app_state.h"
#include "features/reminder.h"
#include "features/settings.h"
#include "platform/call_signal.h"
#include "platform/foreground.h"
#include "platform/log_file.h"
#include "platform/presence.h"

namespace tovika {

namespace {

constexpr std::string_view kAttentionChanged = "attention-changed";

struct Wants {
  bool quiet_fullscreen;
  bool quiet_in_calls;
  bool away_enabled;
  std::uint64_t idle_secs;
};

void log_missing_facilities(const platform::PresenceQuery& presence) {
  const bool idle = presence.has_idle_counter();
  const bool lock = presence.has_lock_signal();
  if (idle && lock) return;
  std::string message;
  if (!idle && !lock) {
    message =
        "no idle counter and no session lock signal on this system: reminders never pause for "
        "an absent user";
  } else if (!idle) {
    message = "no idle counter on this system: reminders pause only while the session is locked";
  } else {
    message = "no session lock signal on this system: reminders pause after the idle time only";
  }
  platform::log_record(platform::LogLevel::Warn, "tovika::attention", message);
}

}  // namespace

Json attention_to_json(const AttentionState& a) {
  Json j = Json::object();
  j["quiet"] = a.quiet;
  j["away"] = a.away;
  j["locked"] = a.locked;
  j["call"] = a.call;
  return j;
}

Json get_attention(AppState& state) { return state.attention.with_read(attention_to_json); }

void emit_bubble(AppState& state, Host& host, std::string_view event, Json payload) {
  const bool held = state.attention.with([&](AttentionState& a) {
    if (!a.quiet && !a.away && !a.call) return false;
    a.held = HeldBubble{std::string(event), payload};
    return true;
  });
  if (!held) host.emit(event, payload, std::string(kMainWindow));
}

bool reminders_paused(AppState& state) {
  return state.attention.with_read([](const AttentionState& a) { return a.away; });
}

void attention_tick(AppState& state, Host& host, const Clock& clock, platform::ForegroundQuery& foreground,
                    platform::PresenceQuery& presence, platform::CallSignal* calls) {
  const Wants wants = state.settings.with_read([](const Settings& s) {
    return Wants{s.quiet_fullscreen, s.quiet_in_calls, s.away.enabled, minutes_to_seconds_min1(s.away.idle_minutes)};
  });

  // The system is asked outside every lock; the full-screen test only when the user wants it.
  const bool quiet = wants.quiet_fullscreen && foreground.foreground_fullscreen();
  const platform::PresenceSample sample = presence.sample();
  const bool idle_long = sample.idle && *sample.idle >= std::chrono::seconds(wants.idle_secs);
  const bool away = wants.away_enabled && (sample.locked || idle_long);
  // The call signal is read on every pass (it delivers its notices then), used only when wanted.
  const bool in_call = calls && calls->in_call();
  const bool call = wants.quiet_in_calls && in_call;

  struct Change {
    bool changed = false;
    bool returned = false;
    bool first = false;
    Json now;
    std::optional<HeldBubble> release;
  };
  const Change change = state.attention.with([&](AttentionState& a) {
    Change c;
    c.first = !a.checked_facilities;
    a.checked_facilities = true;
    c.changed = a.quiet != quiet || a.away != away || a.locked != sample.locked || a.call != call;
    c.returned = a.away && !away;
    a.quiet = quiet;
    a.away = away;
    a.locked = sample.locked;
    a.call = call;
    if (!quiet && !away && !call && a.held) {
      c.release = std::move(a.held);
      a.held.reset();
    }
    c.now = attention_to_json(a);
    return c;
  });

  if (change.first) log_missing_facilities(presence);
  // Back at the desk: a reminder never greets the user the moment they sit down.
  if (change.returned) restart_reminders(state, clock);
  if (change.changed) host.emit(kAttentionChanged, change.now, std::string(kMainWindow));
  if (change.release) host.emit(change.release->event, change.release->payload, std::string(kMainWindow));
}

}  // namespace tovika
