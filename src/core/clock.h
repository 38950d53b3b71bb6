#pragma once
// Time as the core sees it: a monotonic instant for every countdown and cool-down, and the
// local calendar date for day and week roll-over. Tests substitute a fake clock.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace tovika {

using MonoClock = std::chrono::steady_clock;
using Instant = MonoClock::time_point;

struct LocalDate {
  int year = 1970;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int weekday = 0;  // days since Monday: Monday 0 … Sunday 6

  std::string iso() const;   // "%Y-%m-%d", zero-padded
  LocalDate monday() const;  // the Monday of this date's week
  friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

// A moment on the user's wall clock: the local date and the minutes since its midnight (0..1439).
struct LocalMoment {
  LocalDate date;
  int minute = 0;
  friend bool operator==(const LocalMoment&, const LocalMoment&) = default;
};

// The wall-clock moment of `t` in the user's time zone (the system's local-time conversion, so
// daylight-saving changes are the system's); the Unix epoch's fields when it cannot convert.
LocalMoment local_moment_of(std::time_t t);

// Builds a date from its year, month and day, computing the weekday (proleptic Gregorian).
LocalDate make_date(int year, int month, int day);
// The calendar day after `d`.
LocalDate next_day(const LocalDate& d);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual LocalDate today() const = 0;
  // The local date and time of day, for settings that follow the wall clock.
  virtual LocalMoment local_now() const = 0;
  // The wall clock as Unix seconds, for ends that must outlive the program (the monotonic clock
  // starts again with the machine). The system's clock unless a test clock says otherwise.
  // (Defined here, so that the class keeps no function of its own that fixes where its type
  // information lives: users that link only part of the core still find it.)
  virtual std::int64_t unix_now() const { return static_cast<std::int64_t>(std::time(nullptr)); }
};

class SystemClock final : public Clock {
 public:
  Instant now() const override;
  LocalDate today() const override;
  LocalMoment local_now() const override;
};

// `from` plus `seconds`, saturating at the largest instant the monotonic clock can hold: lengths
// of any size (up to the largest unsigned 64-bit number of minutes) never overflow; a length
// too large to represent means "not in this machine's lifetime".
Instant add_seconds_clamped(Instant from, std::uint64_t seconds);

// max(minutes, 1) × 60 seconds, saturating instead of overflowing.
std::uint64_t minutes_to_seconds_min1(std::uint64_t minutes);

}  // namespace tovika
