#pragma once
// Working hours: whether a wall-clock moment lies inside the user's schedule.
#include <optional>
#include <string_view>

#include "core/clock.h"

namespace tovika {

struct ScheduleConfig;
struct AppState;

// "HH:MM" (two digits each, 00:00 … 23:59) as minutes since midnight; nothing for anything else.
std::optional<int> minute_of_day(std::string_view hhmm);
// "mon" … "sun" as days since Monday (0 … 6); nothing for anything else.
std::optional<int> day_index(std::string_view name);

// True when the schedule is off, or `at` lies in a working span: from `start` on a listed day up
// to `end`, the same day or, when the end comes before the start, the next morning. The wall
// clock is taken as it reads, so a daylight-saving change moves nothing: 09:00 is 09:00.
bool within_working_hours(const ScheduleConfig& schedule, const LocalMoment& at);

// The live settings' schedule against the clock's local time.
bool outside_working_hours(AppState& state, const Clock& clock);

}  // namespace tovika
