#pragma once
// The daily history: the counters of each past day that had any, one record per day in
// history.jsonl in the data folder (docs/history.md), appended when the roll-over clears a day.
// The file is read only when a record is added or a command asks for the history, never at
// start-up.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/clock.h"
#include "core/json.h"
#include "features/stats.h"

namespace tovika {

class JsonStores;
struct AppState;

inline constexpr std::string_view kHistoryFileName = "history.jsonl";
// The newest this many recorded days are kept; older ones are dropped when a day is added.
inline constexpr std::size_t kHistoryKeptDays = 400;
// The longest range `get_history` answers, in days.
inline constexpr std::int64_t kHistoryRangeMaxDays = 400;

struct HistoryDay {
  std::string date;  // "%Y-%m-%d", a real calendar day
  TodayStats counts;
  friend bool operator==(const HistoryDay&, const HistoryDay&) = default;
};

// A date written as the statistics write it ("2025-01-08"), and a real day of the calendar.
std::optional<LocalDate> parse_day(std::string_view text);

// The records of a history file's text, sorted by date, one per date (a date written twice keeps
// the larger of each counter). A line that is not a whole record (damaged, cut short, a date
// that is no calendar day, a counter out of range, a member written twice) is skipped.
std::vector<HistoryDay> parse_history(std::string_view text);
// One line per record, in the order given.
std::string history_file_text(const std::vector<HistoryDay>& days);

// Adds `day` to sorted `days`: a new date is inserted in its place; a date already there keeps,
// counter by counter, the larger value, so that recording the same day again changes nothing.
// Answers whether `days` changed.
bool merge_day(std::vector<HistoryDay>& days, const HistoryDay& day);

std::filesystem::path history_file(const std::filesystem::path& data_dir);
// The folder's history: empty when there is no file; an error when the file is there but cannot
// be read (or is far larger than any history this program writes).
Result<std::vector<HistoryDay>> read_history(const std::filesystem::path& data_dir);
// Merges `day` into the folder's history and, when that changed it, replaces the file atomically,
// keeping the newest kHistoryKeptDays records. A day without a calendar date or without any count
// is not recorded. Called under the statistics lock, so that two roll-overs never interleave.
Status record_history_day(const std::filesystem::path& data_dir, const HistoryDay& day);
// Removes what writes of the history cut short by a kill left beside it (start-up).
void remove_history_temporaries(const std::filesystem::path& data_dir);

// The `count` days ending with `today` (oldest first), each with its recorded counts or zeros.
std::vector<HistoryDay> days_ending(const std::vector<HistoryDay>& days, const LocalDate& today, std::size_t count);
Json history_to_json(const std::vector<HistoryDay>& days);

// The export texts: CSV with the header `date,pomodoros,water_checkins,slacking_hits`, or a
// JSON array of one object per day; both end with a newline.
std::string export_csv(const std::vector<HistoryDay>& days);
std::string export_json(const std::vector<HistoryDay>& days);
// CSV, or JSON when the file name ends in ".json" (any case), written atomically. The folder must
// exist: an export never creates folders.
Status write_export(const std::filesystem::path& file, const std::vector<HistoryDay>& days);

// The commands, each taking the statistics lock to roll over (recording the cleared day, saving
// stats.json when that changed the record) and to read the history beside today's counts.
Result<std::vector<HistoryDay>> get_history(AppState& state, JsonStores& stores, const Clock& clock, std::size_t count);
Status export_stats(AppState& state, JsonStores& stores, const Clock& clock, const std::filesystem::path& file);
// The same export from the files alone, for the command line while the program may be running:
// reads stats.json and the history and writes nothing in the data folder.
Status export_stats_from_files(const std::filesystem::path& data_dir, const Clock& clock,
                               const std::filesystem::path& file);

}  // namespace tovika
