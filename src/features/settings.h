#pragma once
// The settings record, its strict JSON form, and the commands that read and replace it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "base/result.h"

namespace tovika {

struct ReminderConfig {
  bool water_enabled = true;
  std::uint64_t water_interval = 60;
  bool stretch_enabled = true;
  std::uint64_t stretch_interval = 45;
  std::string water_text = "该喝水了～";
  std::string stretch_text = "起来活动一下吧～";
  friend bool operator==(const ReminderConfig&, const ReminderConfig&) = default;
};

// Every `long_break_every`-th completed work phase is followed by a break of
// `long_break_minutes` instead of `break_minutes`; 0 never gives a long break.
struct PomodoroConfig {
  std::uint64_t work_minutes = 25;
  std::uint64_t break_minutes = 5;
  std::uint64_t long_break_minutes = 15;
  std::uint64_t long_break_every = 0;
  friend bool operator==(const PomodoroConfig&, const PomodoroConfig&) = default;
};

struct SlackingConfig {
  bool enabled = true;
  std::vector<std::string> blacklist{"bilibili", "抖音"};
  std::string text = "你又在摸鱼！";
  friend bool operator==(const SlackingConfig&, const SlackingConfig&) = default;
};

// Reminders pause while the user is away from the desk: no keyboard or mouse input for
// `idle_minutes` (0 counts as 1), or the session locked.
struct AwayConfig {
  bool enabled = true;
  std::uint64_t idle_minutes = 5;
  friend bool operator==(const AwayConfig&, const AwayConfig&) = default;
};

// Working hours: while `enabled`, the water and stretch reminders and the slacking detector rest
// outside them. `days` are "mon" … "sun"; `start` and `end` are local "HH:MM", and an end before
// the start spans midnight (the night belongs to the day it starts on). Equal start and end make
// the whole day working hours.
struct ScheduleConfig {
  bool enabled = false;
  std::vector<std::string> days{"mon", "tue", "wed", "thu", "fri"};
  std::string start = "09:00";
  std::string end = "18:00";
  friend bool operator==(const ScheduleConfig&, const ScheduleConfig&) = default;
};

// Whether the pet stands still (no breathing, walking or blinking): "system" follows the
// system's reduced-motion preference, "on" always, "off" never.
inline constexpr const char* kStillPetSystem = "system";
inline constexpr const char* kStillPetOn = "on";
inline constexpr const char* kStillPetOff = "off";

struct Settings {
  ReminderConfig reminder;
  PomodoroConfig pomodoro;
  SlackingConfig slacking;
  std::string character = "otter";
  std::string theme = "journal";
  bool sound_enabled = true;
  double pet_scale = 1.0;
  // While a full-screen window is in front the pet hides and bubbles wait for its end.
  bool quiet_fullscreen = true;
  // While another program uses a microphone or camera (a call), bubbles wait for its end.
  bool quiet_in_calls = true;
  AwayConfig away;
  std::string still_pet = kStillPetSystem;
  ScheduleConfig schedule;
  // "system" (the system's language) or the tag of a language catalogue ("zh-CN", "en").
  std::string language = "system";
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The JSON object, members in declaration order.
Json settings_to_json(const Settings& s);
// The strict reader shared by the file and the `settings` argument: absent members take their
// defaults, unknown keys are dropped, a member of the wrong JSON type fails the whole record.
Result<Settings> settings_from_json(const Json& v);
// The start-up fix-ups of a decoded record: an empty character becomes "otter", an empty theme
// "journal", a pet_scale of 0 or less 1.0, a still_pet other than "system", "on" and "off"
// "system"; in `schedule`, a `start` or `end` that is not a time "HH:MM" (00:00 … 23:59) takes its
// default, and `days` holding anything but "mon" … "sun" takes the default Monday to Friday; a
// `language` other than "system" and the tags of the embedded catalogues becomes "system".
// Nothing else is touched.
Settings fix_up_loaded_settings(Settings s);

class JsonStores;
struct AppState;
class Host;
class Clock;

// Reads settings.json once at start-up: the defaults for anything unusable, then the fix-ups.
Settings load_settings(JsonStores& stores);
// Writes the record to settings.json; a failure is logged and answered (the file is then as it was).
Status save_settings(JsonStores& stores, const Settings& s);

Json get_settings(AppState& state);
// Replaces the live record, saves it, restarts both reminder countdowns, emits "settings-changed".
// An argument that does not decode fails with "invalid args `settings` for command
// `set_settings`: " and the decoder's text, and changes nothing. A record that cannot be saved (a
// full disk, a read-only data folder) still replaces the live one, restarts the countdowns and is
// announced, and the call fails with "the settings apply but were not saved: " and the reason.
Result<Json> set_settings(AppState& state, JsonStores& stores, Host& host, const Clock& clock,
                          const Json& settings_arg);

}  // namespace tovika
