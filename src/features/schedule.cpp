#include "features/schedule.h"

#include <array>

#include "features/app_state.h"
#include "features/settings.h"

namespace tovika {

namespace {

constexpr std::array<std::string_view, 7> kDays{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int> minute_of_day(std::string_view hhmm) {
  if (hhmm.size() != 5 || hhmm[2] != ':') return std::nullopt;
  if (!is_digit(hhmm[0]) || !is_digit(hhmm[1]) || !is_digit(hhmm[3]) || !is_digit(hhmm[4])) return std::nullopt;
  const int h = (hhmm[0] - '0') * 10 + (hhmm[1] - '0');
  const int m = (hhmm[3] - '0') * 10 + (hhmm[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

std::optional<int> day_index(std::string_view name) {
  for (std::size_t i = 0; i < kDays.size(); ++i) {
    if (kDays[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool within_working_hours(const ScheduleConfig& schedule, const LocalMoment& at) {
  if (!schedule.enabled) return true;
  // The loaded record is already fixed up; a record set by the page may not be, and then the
  // defaults stand in for what cannot be read.
  const ScheduleConfig defaults;
  const int start = minute_of_day(schedule.start).value_or(*minute_of_day(defaults.start));
  const int end = minute_of_day(schedule.end).value_or(*minute_of_day(defaults.end));
  std::array<bool, 7> listed{};
  for (const std::string& d : schedule.days) {
    if (const auto i = day_index(d)) listed[static_cast<std::size_t>(*i)] = true;
  }
  const auto day = static_cast<std::size_t>(at.date.weekday % 7);
  const std::size_t previous_day = (day + 6) % 7;
  const int m = at.minute;
  if (start == end) return listed[day];
  if (start < end) return listed[day] && m >= start && m < end;
  // Across midnight: the evening of a listed day, or the morning after one.
  return (listed[day] && m >= start) || (listed[previous_day] && m < end);
}

bool outside_working_hours(AppState& state, const Clock& clock) {
  const ScheduleConfig schedule = state.settings.with_read([](const Settings& s) { return s.schedule; });
  if (!schedule.enabled) return false;
  return !within_working_hours(schedule, clock.local_now());
}

}  // namespace tovika
