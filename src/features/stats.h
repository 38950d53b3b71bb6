#pragma once
// Today's and this week's counters, their file, and the paths that count.
#include <array>
#include <cstdint>
#include <string>

#include "core/json.h"
#include "base/result.h"

namespace tovika {

// The statistics file in the data folder.
inline constexpr const char* kStatsFileName = "stats.json";

class Clock;
class JsonStores;
class JsonStore;
struct AppState;

struct TodayStats {
  std::uint32_t pomodoros = 0;
  std::uint32_t water_checkins = 0;
  std::uint32_t slacking_hits = 0;
  friend bool operator==(const TodayStats&, const TodayStats&) = default;
};

struct StatsData {
  std::string date;        // "%Y-%m-%d" of the day `today` counts
  std::string week_start;  // the Monday of the week `week_pomodoros` counts
  TodayStats today;
  std::array<std::uint32_t, 7> week_pomodoros{};  // Monday first
  friend bool operator==(const StatsData&, const StatsData&) = default;
};

struct StatsSummary {
  TodayStats today;
  std::array<std::uint32_t, 7> week_pomodoros{};
};

struct DayKeys {
  std::string today;
  std::string week;
};

DayKeys local_day_keys(const Clock& clock);
StatsData default_stats(const Clock& clock);
// Brings the record up to the clock's day and week; answers whether anything changed.
bool apply_rollover(StatsData& s, const Clock& clock);
// apply_rollover, and when it cleared a day that had any count, that day goes into the history
// (history.jsonl) first. Every path that rolls the live record over uses this one, under the
// statistics lock.
bool roll_over_and_record(StatsData& s, JsonStores& stores, const Clock& clock);
void save_stats(JsonStores& stores, const StatsData& s);
StatsData load_stats(JsonStores& stores, const Clock& clock);

Json stats_to_json(const StatsData& s);
Result<StatsData> stats_from_json(const Json& v);
// The record under "stats" in an opened store: absent, malformed, or with a member written twice
// anywhere inside it → an error.
Result<StatsData> stats_from_store(const JsonStore& store);
Json summary_to_json(const StatsSummary& s);

// The counting paths, each under the statistics lock from start to end.
std::uint32_t checkin_water(AppState& state, JsonStores& stores, const Clock& clock);
StatsSummary get_stats(AppState& state, JsonStores& stores, const Clock& clock);
void count_completed_pomodoro(AppState& state, JsonStores& stores, const Clock& clock);
void count_slacking_hit(AppState& state, JsonStores& stores, const Clock& clock);
// Roll-over without saving stats.json (the cleared day still goes into the history), then today's
// water check-ins (for the water reminder's event).
std::uint32_t water_count_for_reminder(AppState& state, JsonStores& stores, const Clock& clock);

}  // namespace tovika
