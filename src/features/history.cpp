#include "features/history.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "core/json_store.h"
#include "features/app_state.h"
#include "platform/atomic_file.h"
#include "platform/log_file.h"

namespace tovika {
namespace {

std::optional<HistoryDay> record_of_line(std::string_view line) {
  const auto parsed = parse_store_text(line);
  if (!parsed || parsed->any_duplicates) return std::nullopt;
  const StoreJson& o = parsed->tree;
  const auto date = o.find("date");
  const auto p = o.find("pomodoros");
  const auto w = o.find("water_checkins");
  const auto s = o.find("slacking_hits");
  if (date == o.end() || p == o.end() || w == o.end() || s == o.end() || !date->is_string()) return std::nullopt;
  const std::string& text = date->get_ref<const std::string&>();
  if (!parse_day(text)) return std::nullopt;
  const auto pn = as_uint32(*p), wn = as_uint32(*w), sn = as_uint32(*s);
  if (!pn || !wn || !sn) return std::nullopt;
  return HistoryDay{text, TodayStats{*pn, *wn, *sn}};
}

std::string path_text(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// The whole file when it is a regular file of at most kMaxStoreFileBytes; nothing when it is not
// there; an error when it is there but cannot be read.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>{};
  if (ec) return Error{path_text(file) + ": " + ec.message()};
  if (!std::filesystem::is_regular_file(status)) return Error{path_text(file) + ": not a regular file"};
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return Error{path_text(file) + ": " + ec.message()};
  if (size > kMaxStoreFileBytes) return Error{path_text(file) + ": larger than any file this program writes"};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{path_text(file) + ": cannot be opened"};
  std::string text;
  char buf[16384];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxStoreFileBytes) return Error{path_text(file) + ": larger than any file this program writes"};
  }
  if (in.bad()) return Error{path_text(file) + ": read failed"};
  return std::optional<std::string>{std::move(text)};
}

bool has_counts(const TodayStats& t) { return t != TodayStats{}; }

std::string record_line(const HistoryDay& d) {
  char line[160];
  std::snprintf(line, sizeof line, R"({"date":"%s","pomodoros":%u,"water_checkins":%u,"slacking_hits":%u})",
                d.date.c_str(), static_cast<unsigned>(d.counts.pomodoros),
                static_cast<unsigned>(d.counts.water_checkins), static_cast<unsigned>(d.counts.slacking_hits));
  return line;
}

// Rolls the record over, recording the cleared day and saving stats.json when that changed it,
// and answers today's record. Called under the statistics lock.
HistoryDay today_after_rollover(StatsData& s, JsonStores& stores, const Clock& clock) {
  if (roll_over_and_record(s, stores, clock)) save_stats(stores, s);
  return HistoryDay{s.date, s.today};
}

// The whole history with today's record merged in (present even when it has no count yet).
std::vector<HistoryDay> with_today(std::vector<HistoryDay> days, const HistoryDay& today) {
  if (parse_day(today.date)) merge_day(days, today);
  return days;
}

}  // namespace

std::optional<LocalDate> parse_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[starts[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day ymd{std::chrono::year{parts[0]},
                                        std::chrono::month{static_cast<unsigned>(parts[1])},
                                        std::chrono::day{static_cast<unsigned>(parts[2])}};
  if (!ymd.ok()) return std::nullopt;
  return make_date(parts[0], parts[1], parts[2]);
}

std::vector<HistoryDay> parse_history(std::string_view text) {
  std::vector<HistoryDay> days;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (auto d = record_of_line(text.substr(at, end - at))) merge_day(days, *d);
    at = end + 1;
  }
  return days;
}

std::string history_file_text(const std::vector<HistoryDay>& days) {
  std::string text;
  for (const auto& d : days) text += record_line(d) + "\n";
  return text;
}

bool merge_day(std::vector<HistoryDay>& days, const HistoryDay& day) {
  const auto it = std::lower_bound(days.begin(), days.end(), day.date,
                                   [](const HistoryDay& d, const std::string& date) { return d.date < date; });
  if (it == days.end() || it->date != day.date) {
    days.insert(it, day);
    return true;
  }
  const TodayStats before = it->counts;
  it->counts.pomodoros = std::max(it->counts.pomodoros, day.counts.pomodoros);
  it->counts.water_checkins = std::max(it->counts.water_checkins, day.counts.water_checkins);
  it->counts.slacking_hits = std::max(it->counts.slacking_hits, day.counts.slacking_hits);
  return it->counts != before;
}

std::filesystem::path history_file(const std::filesystem::path& data_dir) {
  return data_dir / std::filesystem::path(std::string(kHistoryFileName));
}

Result<std::vector<HistoryDay>> read_history(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return std::vector<HistoryDay>{};  // no data folder: nothing recorded
  auto text = read_text_file(history_file(data_dir));
  if (!text) return Error{text.error()};
  if (!text.value()) return std::vector<HistoryDay>{};
  return parse_history(*text.value());
}

Status record_history_day(const std::filesystem::path& data_dir, const HistoryDay& day) {
  if (data_dir.empty() || !has_counts(day.counts) || !parse_day(day.date)) return ok_status();
  // A file that is there but cannot be read is left alone rather than replaced by one day.
  auto days = read_history(data_dir);
  if (!days) return Error{days.error()};
  std::vector<HistoryDay> all = std::move(days).value();
  if (!merge_day(all, day)) return ok_status();
  if (all.size() > kHistoryKeptDays) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(kHistoryKeptDays));
  return platform::write_file_atomically(history_file(data_dir), history_file_text(all));
}

void remove_history_temporaries(const std::filesystem::path& data_dir) {
  if (!data_dir.empty()) platform::remove_stale_temporaries(history_file(data_dir));
}

std::vector<HistoryDay> days_ending(const std::vector<HistoryDay>& days, const LocalDate& today, std::size_t count) {
  using namespace std::chrono;
  const sys_days last = year_month_day{year{today.year}, month{static_cast<unsigned>(today.month)},
                                       day{static_cast<unsigned>(today.day)}};
  std::vector<HistoryDay> out;
  out.reserve(count);
  for (std::size_t i = count; i-- > 0;) {
    const year_month_day ymd{last - std::chrono::days{static_cast<long>(i)}};
    const LocalDate d{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                      static_cast<int>(static_cast<unsigned>(ymd.day())), 0};
    HistoryDay entry{d.iso(), {}};
    const auto it = std::lower_bound(days.begin(), days.end(), entry.date,
                                     [](const HistoryDay& h, const std::string& date) { return h.date < date; });
    if (it != days.end() && it->date == entry.date) entry.counts = it->counts;
    out.push_back(std::move(entry));
  }
  return out;
}

Json history_to_json(const std::vector<HistoryDay>& days) {
  Json out = Json::array();
  for (const auto& d : days)
    out.push_back(Json{{"date", d.date},
                       {"pomodoros", d.counts.pomodoros},
                       {"water_checkins", d.counts.water_checkins},
                       {"slacking_hits", d.counts.slacking_hits}});
  return out;
}

std::string export_csv(const std::vector<HistoryDay>& days) {
  std::string text = "date,pomodoros,water_checkins,slacking_hits\n";
  for (const auto& d : days) {
    text += d.date + "," + std::to_string(d.counts.pomodoros) + "," + std::to_string(d.counts.water_checkins) + "," +
            std::to_string(d.counts.slacking_hits) + "\n";
  }
  return text;
}

std::string export_json(const std::vector<HistoryDay>& days) {
  if (days.empty()) return "[]\n";
  std::string text = "[\n";
  for (std::size_t i = 0; i < days.size(); ++i)
    text += "  " + record_line(days[i]) + (i + 1 < days.size() ? ",\n" : "\n");
  return text + "]\n";
}

Status write_export(const std::filesystem::path& file, const std::vector<HistoryDay>& days) {
  if (file.empty() || !file.has_filename()) return Error{"no file name in `" + path_text(file) + "`"};
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(folder, ec));
    return Error{path_text(folder) + (there ? ": not a folder" : ": no such folder")};
  }
  std::string ext = path_text(file.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return platform::write_file_atomically(file, ext == ".json" ? export_json(days) : export_csv(days));
}

Result<std::vector<HistoryDay>> get_history(AppState& state, JsonStores& stores, const Clock& clock,
                                            std::size_t count) {
  return state.stats.with([&](StatsData& s) -> Result<std::vector<HistoryDay>> {
    const HistoryDay today = today_after_rollover(s, stores, clock);
    auto days = read_history(stores.data_dir());
    if (!days) return Error{"the history cannot be read: " + days.error()};
    const auto date = parse_day(today.date);
    if (!date) return Error{"today's date is not a calendar day: " + today.date};
    return days_ending(with_today(std::move(days).value(), today), *date, count);
  });
}

Status export_stats(AppState& state, JsonStores& stores, const Clock& clock, const std::filesystem::path& file) {
  auto days = state.stats.with([&](StatsData& s) -> Result<std::vector<HistoryDay>> {
    const HistoryDay today = today_after_rollover(s, stores, clock);
    auto read = read_history(stores.data_dir());
    if (!read) return Error{"the history cannot be read: " + read.error()};
    return with_today(std::move(read).value(), today);
  });
  if (!days) return Error{days.error()};
  return write_export(file, days.value());
}

Status export_stats_from_files(const std::filesystem::path& data_dir, const Clock& clock,
                               const std::filesystem::path& file) {
  auto read = read_history(data_dir);
  if (!read) return Error{"the history cannot be read: " + read.error()};
  std::vector<HistoryDay> days = std::move(read).value();
  // stats.json as the program left it: a day it has not rolled over yet belongs to the history.
  StatsData s = default_stats(clock);
  if (auto text = data_dir.empty() ? Result<std::optional<std::string>>(std::optional<std::string>{})
                                   : read_text_file(data_dir / kStatsFileName);
      text && text.value()) {
    if (auto r = stats_from_store(*JsonStore::from_text(data_dir / kStatsFileName, *text.value())))
      s = std::move(r).value();
  }
  const std::string today = local_day_keys(clock).today;
  if (s.date != today) {
    if (has_counts(s.today) && parse_day(s.date)) merge_day(days, HistoryDay{s.date, s.today});
    s.today = TodayStats{};
  }
  return write_export(file, with_today(std::move(days), HistoryDay{today, s.today}));
}

}  // namespace tovika
