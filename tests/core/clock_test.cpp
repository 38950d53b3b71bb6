// Dates and the saturating length arithmetic that every countdown goes through.
#include "core/clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;
using tovika::Instant;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

TEST(LocalDate, WeekdayIsoAndMonday) {
  struct Case {
    int y, m, d;
    int weekday;
    const char* iso;
    const char* monday;
  };
  // Weekdays count from Monday = 0 to Sunday = 6, and monday() goes back by that many days. From
  // 2025-01-01, weekday 2, this leads into the previous year, to 2024-12-30. From 2000-03-01 it
  // passes the leap day and gives 2000-02-28.
  const Case cases[] = {
      {2025, 1, 6, 0, "2025-01-06", "2025-01-06"},  {2025, 1, 8, 2, "2025-01-08", "2025-01-06"},
      {2025, 1, 12, 6, "2025-01-12", "2025-01-06"}, {2025, 1, 1, 2, "2025-01-01", "2024-12-30"},
      {2024, 2, 29, 3, "2024-02-29", "2024-02-26"}, {2000, 3, 1, 2, "2000-03-01", "2000-02-28"},
      {1970, 1, 1, 3, "1970-01-01", "1969-12-29"},
  };
  for (const auto& c : cases) {
    const auto d = tovika::make_date(c.y, c.m, c.d);
    EXPECT_EQ(d.weekday, c.weekday) << c.iso;
    EXPECT_EQ(d.iso(), c.iso);
    EXPECT_EQ(d.monday().iso(), c.monday) << c.iso;
  }
}

TEST(MinutesToSeconds, ZeroIsOneMinuteAndLargeValuesSaturate) {
  // The largest length that can be multiplied by 60 without wrapping is kU64Max / 60. One minute
  // more has to give the maximum and not a small number.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 60},
      {1, 60},
      {25, 1500},
      {999, 59940},
      {kU64Max / 60, (kU64Max / 60) * 60},
      {kU64Max / 60 + 1, kU64Max},
      {kU64Max, kU64Max},
  };
  for (const auto& [minutes, secs] : cases) EXPECT_EQ(tovika::minutes_to_seconds_min1(minutes), secs) << minutes;
}

TEST(AddSecondsClamped, SaturatesAtTheLargestInstant) {
  const Instant start = Instant{} + 24h * 365;
  EXPECT_EQ(tovika::add_seconds_clamped(start, 0), start);
  EXPECT_EQ(tovika::add_seconds_clamped(start, 60), start + 60s);
  EXPECT_EQ(tovika::add_seconds_clamped(start, 999 * 60), start + 999min);
  // Read as a signed number, kU64Max would be -1 and the deadline would lie before the start. The
  // value 1 << 62 does fit a signed number, but no longer once it is converted to the clock's
  // finer ticks.
  for (const std::uint64_t secs :
       {kU64Max, kU64Max / 2, std::uint64_t{1} << 62, tovika::minutes_to_seconds_min1(kU64Max)}) {
    const Instant t = tovika::add_seconds_clamped(start, secs);
    EXPECT_EQ(t, Instant::max()) << secs;
    EXPECT_GT(t, start);
  }
  // From the largest instant nothing is added; from a real reading of the clock neither wraps.
  EXPECT_EQ(tovika::add_seconds_clamped(Instant::max(), 1), Instant::max());
  const Instant now = tovika::SystemClock{}.now();
  EXPECT_GT(tovika::add_seconds_clamped(now, kU64Max), now);
  // The largest number of seconds that still fits is added exactly.
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Instant::max() - start).count();
  EXPECT_EQ(tovika::add_seconds_clamped(start, static_cast<std::uint64_t>(room) - 1),
            start + std::chrono::seconds(room - 1));
}

}  // namespace
