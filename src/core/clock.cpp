#include "core/clock.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/local_time.h"

namespace tovika {

std::string LocalDate::iso() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

LocalDate make_date(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                    std::chrono::day{static_cast<unsigned>(day)}};
  const unsigned iso_wd = weekday{d}.iso_encoding();  // Monday 1 … Sunday 7
  return LocalDate{year, month, day, static_cast<int>(iso_wd) - 1};
}

LocalDate next_day(const LocalDate& d) {
  using namespace std::chrono;
  const sys_days day = year_month_day{std::chrono::year{d.year}, std::chrono::month{static_cast<unsigned>(d.month)},
                                      std::chrono::day{static_cast<unsigned>(d.day)}};
  const year_month_day n{day + days{1}};
  return make_date(static_cast<int>(n.year()), static_cast<int>(static_cast<unsigned>(n.month())),
                   static_cast<int>(static_cast<unsigned>(n.day())));
}

LocalDate LocalDate::monday() const {
  using namespace std::chrono;
  const sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                    std::chrono::day{static_cast<unsigned>(day)}};
  const year_month_day m{d - days{weekday}};
  return LocalDate{static_cast<int>(m.year()), static_cast<int>(static_cast<unsigned>(m.month())),
                   static_cast<int>(static_cast<unsigned>(m.day())), 0};
}

Instant SystemClock::now() const { return MonoClock::now(); }

LocalMoment local_moment_of(std::time_t t) {
  std::tm tm{};
  if (!platform::local_time(t, tm)) return LocalMoment{LocalDate{1970, 1, 1, 3}, 0};
  return LocalMoment{LocalDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, (tm.tm_wday + 6) % 7},
                     tm.tm_hour * 60 + tm.tm_min};
}

LocalDate SystemClock::today() const { return local_moment_of(std::time(nullptr)).date; }

LocalMoment SystemClock::local_now() const { return local_moment_of(std::time(nullptr)); }

Instant add_seconds_clamped(Instant from, std::uint64_t seconds) {
  using Dur = Instant::duration;
  const auto room = Instant::max() - from;  // duration, non-negative for any real `from`
  const auto room_secs = std::chrono::duration_cast<std::chrono::seconds>(room).count();
  if (room_secs < 0 || seconds >= static_cast<std::uint64_t>(room_secs)) return Instant::max();
  return from + std::chrono::duration_cast<Dur>(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

std::uint64_t minutes_to_seconds_min1(std::uint64_t minutes) {
  if (minutes == 0) minutes = 1;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (minutes > kMax / 60) return kMax;
  return minutes * 60;
}

}  // namespace tovika
