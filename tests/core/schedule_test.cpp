// Working hours: which wall-clock moments lie inside a schedule, and the local time they are read
// from across daylight-saving changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "features/schedule.h"
#include "features/settings.h"

namespace {

using tovika::LocalMoment;
using tovika::ScheduleConfig;

// 2025-01-06 is a Monday; `day` counts from it.
LocalMoment at(int day, int hour, int minute) {
  return LocalMoment{tovika::make_date(2025, 1, 6 + day), hour * 60 + minute};
}

constexpr int kMon = 0, kTue = 1, kWed = 2, kFri = 4, kSat = 5, kSun = 6;

struct HoursCase {
  const char* name;
  ScheduleConfig schedule;
  LocalMoment moment;
  bool within;
};

const ScheduleConfig kOffice{true, {"mon", "tue", "wed", "thu", "fri"}, "09:00", "18:00"};
const ScheduleConfig kNights{true, {"mon", "tue", "wed", "thu", "fri"}, "22:00", "06:00"};
const ScheduleConfig kSaturdayWholeDay{true, {"sat"}, "00:00", "00:00"};

TEST(WorkingHours, TheseMomentsAreInsideOrOutside) {
  const std::vector<HoursCase> cases = {
      {"switched off: always", ScheduleConfig{}, at(kSun, 3, 0), true},
      {"office: just before the start", kOffice, at(kWed, 8, 59), false},
      {"office: the start", kOffice, at(kWed, 9, 0), true},
      {"office: the last minute", kOffice, at(kWed, 17, 59), true},
      {"office: the end", kOffice, at(kWed, 18, 0), false},
      {"office: Monday morning", kOffice, at(kMon, 9, 30), true},
      {"office: Saturday noon", kOffice, at(kSat, 12, 0), false},
      {"office: Sunday noon", kOffice, at(kSun, 12, 0), false},
      {"nights: Friday evening", kNights, at(kFri, 23, 0), true},
      {"nights: Saturday morning after a Friday night", kNights, at(kSat, 5, 59), true},
      {"nights: Saturday at the end", kNights, at(kSat, 6, 0), false},
      {"nights: Saturday evening", kNights, at(kSat, 23, 0), false},
      {"nights: Monday morning after an unlisted Sunday", kNights, at(kMon, 3, 0), false},
      {"nights: Monday midnight", kNights, at(kTue, 0, 0), true},
      {"nights: the middle of the day", kNights, at(kTue, 12, 0), false},
      {"equal start and end: the whole listed day, first minute", kSaturdayWholeDay, at(kSat, 0, 0), true},
      {"equal start and end: the whole listed day, last minute", kSaturdayWholeDay, at(kSat, 23, 59), true},
      {"equal start and end: not the next day", kSaturdayWholeDay, at(kSun, 0, 0), false},
      {"no days listed: never", ScheduleConfig{true, {}, "09:00", "18:00"}, at(kWed, 12, 0), false},
      {"times the page did not check stand in as the defaults", ScheduleConfig{true, {"wed"}, "9", "x"},
       at(kWed, 17, 0), true},
      {"… and outside the defaults", ScheduleConfig{true, {"wed"}, "9", "x"}, at(kWed, 8, 30), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tovika::within_working_hours(c.schedule, c.moment), c.within);
  }
}

TEST(WorkingHours, ReadsTimesAndDaysStrictly) {
  const std::vector<std::pair<const char*, std::optional<int>>> times = {
      {"00:00", 0},
      {"09:05", 545},
      {"23:59", 1439},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"9:00", std::nullopt},
      {"09:00 ", std::nullopt},
      {"0900", std::nullopt},
      {"", std::nullopt},
      {"+9:00", std::nullopt},
      {"０９:００", std::nullopt},
  };
  for (const auto& [text, minute] : times) {
    SCOPED_TRACE(text);
    EXPECT_EQ(tovika::minute_of_day(text), minute);
  }
  EXPECT_EQ(tovika::day_index("mon"), 0);
  EXPECT_EQ(tovika::day_index("sun"), 6);
  EXPECT_EQ(tovika::day_index("Mon"), std::nullopt);
  EXPECT_EQ(tovika::day_index("monday"), std::nullopt);
  EXPECT_EQ(tovika::day_index("1"), std::nullopt);
}

// The system's conversion in a zone with daylight saving (central Europe's rules, written out so
// no zone database is needed). On 2026-03-29 02:00 does not exist; on 2026-10-25 the hour from
// 02:00 to 03:00 comes twice. The schedule reads the wall clock as it stands.
class DaylightSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(DaylightSaving, WallClockDecidesOnTheDaysTheClocksChange) {
  // Sundays only, 02:15 to 03:30.
  const ScheduleConfig early_sunday{true, {"sun"}, "02:15", "03:30"};
  struct Case {
    const char* name;
    std::time_t utc;
    int hour, minute;
    bool within;
  };
  const std::vector<Case> cases = {
      {"spring: 01:59, the last minute before the jump", 1774745940, 1, 59, false},
      {"spring: the jump lands on 03:00, inside", 1774746000, 3, 0, true},
      {"spring: 03:30, the end", 1774747800, 3, 30, false},
      {"autumn: 02:30 the first time, inside", 1792888200, 2, 30, true},
      {"autumn: 02:00 the second time, before the start", 1792890000, 2, 0, false},
      {"autumn: 02:20 the second time, inside again", 1792891200, 2, 20, true},
      {"autumn: 03:30 after the change, the end", 1792895400, 3, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LocalMoment m = tovika::local_moment_of(c.utc);
    EXPECT_EQ(m.date.weekday, kSun);
    EXPECT_EQ(m.minute, c.hour * 60 + c.minute);
    EXPECT_EQ(tovika::within_working_hours(early_sunday, m), c.within);
  }
  EXPECT_EQ(tovika::local_moment_of(1774745940).date, tovika::make_date(2026, 3, 29));
  EXPECT_EQ(tovika::local_moment_of(1792895400).date, tovika::make_date(2026, 10, 25));
}

}  // namespace
