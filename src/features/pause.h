#pragma once
// Do not disturb: the user pauses the reminders for 30 minutes, an hour or until tomorrow. While
// the pause holds, the water and stretch reminders do not fall due (what falls due meanwhile
// comes once the pause ends) and the slacking detector does not look; a running pomodoro goes on,
// and its end stays quiet only when the pause lasts until tomorrow. The pause is kept in
// `pause.json` in the data folder, so it outlives a restart of the program until it ends.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "core/json.h"

namespace tovika {

class Host;
class JsonStores;
struct AppState;

inline constexpr const char* kPauseFileName = "pause.json";

enum class PauseLength { HalfHour, Hour, UntilTomorrow };

// "30m", "1h" or "tomorrow"; nothing for anything else.
std::optional<PauseLength> pause_length_from(std::string_view name);

// At most one of the two ends is set; neither means no pause.
struct PauseState {
  std::optional<std::int64_t> until;    // a timed pause: its end on the wall clock, Unix seconds
  std::optional<LocalDate> until_date;  // until tomorrow: the local date on which it has ended
  friend bool operator==(const PauseState&, const PauseState&) = default;
};

// The pause `length` chosen now.
PauseState make_pause(PauseLength length, const Clock& clock);
// Whether `p` still holds at the clock's wall time.
bool pause_holds(const PauseState& p, const Clock& clock);
// { paused, until (Unix seconds or null), until_tomorrow } as the pages see it at the clock's time.
Json pause_to_json(const PauseState& p, const Clock& clock);

// The stored pause if it still holds, else none. A file that cannot be read is no pause; an end
// later than a fresh pause of its kind could reach (the file was edited, the clock went back) is
// brought back to that latest end.
PauseState load_pause(JsonStores& stores, const Clock& clock);

// The commands: each stores the new pause (a failed write is logged and the pause holds in memory
// anyway), sends "pause-changed" to every window and answers the new state.
Json pause_reminders(AppState& state, JsonStores& stores, Host& host, const Clock& clock, PauseLength length);
Json resume_reminders(AppState& state, JsonStores& stores, Host& host, const Clock& clock);
Json get_pause(AppState& state, const Clock& clock);

// True while the pause holds. When it has just ended, clears and stores it and sends
// "pause-changed" (the reminder scheduler calls this at the start of each pass).
bool pause_tick(AppState& state, JsonStores& stores, Host& host, const Clock& clock);

// Without side effects, for the other loops: the pause holds; the pomodoro's end keeps quiet.
bool paused_now(AppState& state, const Clock& clock);
bool pomodoro_end_quiet(AppState& state, const Clock& clock);

}  // namespace tovika
