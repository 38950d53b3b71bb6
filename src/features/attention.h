#pragma once
// Whether the user can be spoken to: a full-screen window in front (the pet hides, bubbles wait),
// away from the desk (the reminder countdowns stop, bubbles wait), the session locked. Bubbles
// that fire meanwhile are held, the most recent one shown once when it ends.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tovika {

struct HeldBubble {
  std::string event;  // "reminder-fired", "pomodoro-finished" or "slacking-detected"
  Json payload;
};

struct AttentionState {
  bool quiet = false;   // a full-screen window is in front and the user wants quiet then
  bool call = false;    // a microphone or camera is in use (a call) and the user wants quiet then
  bool away = false;    // the user is away (idle or locked) and wants the reminders paused then
  bool locked = false;  // the session is locked
  std::optional<HeldBubble> held;
  bool checked_facilities = false;  // the one record about a missing idle counter or lock signal
};

// {quiet, away, locked, call}: what the pet page follows.
Json attention_to_json(const AttentionState& a);

struct AppState;
class Host;
class Clock;
namespace platform {
class ForegroundQuery;
class PresenceQuery;
class CallSignal;
}  // namespace platform

Json get_attention(AppState& state);

// Sends a bubble event to the pet window; while quiet, away or in a call it is held instead
// (replacing the one held before) and sent when all have ended.
void emit_bubble(AppState& state, Host& host, std::string_view event, Json payload);

// True while the reminder countdowns stand still.
bool reminders_paused(AppState& state);

// One pass of the detector: reads the full-screen state, the user's presence and (when given and
// the user wants quiet in calls) whether a call is on, and on a change emits "attention-changed"
// to the pet window. Coming back restarts both reminder countdowns from their full lengths; the
// end of quiet, away and the call sends the held bubble.
void attention_tick(AppState& state, Host& host, const Clock& clock, platform::ForegroundQuery& foreground,
                    platform::PresenceQuery& presence, platform::CallSignal* calls = nullptr);

}  // namespace tovika
