// The statistics record: day keys, roll-over, the reader of stats.json (both forms, duplicates),
// the exact file text and the counting paths.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "features/app_state.h"
#include "core/json_store.h"
#include "features/stats.h"
#include "support/core_fixture.h"
#include "support/fakes.h"

namespace {

using tovika::AppState;
using tovika::Json;
using tovika::JsonStores;
using tovika::Settings;
using tovika::StatsData;
using tovika::TodayStats;
using tovika::testing::FakeClock;
using tovika::testing::read_file;
using tovika::testing::TempDir;
using tovika::testing::write_file;

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Builds an expected record in one expression. The three counters of today are given as pomodoros,
// water check-ins, slacking hits, and the seven weekly entries run from Monday to Sunday.
StatsData record(std::string date, std::string week, TodayStats today, std::array<std::uint32_t, 7> week_counts) {
  StatsData s;
  s.date = std::move(date);
  s.week_start = std::move(week);
  s.today = today;
  s.week_pomodoros = week_counts;
  return s;
}

// The week key is the Monday on or before the day: Wednesday the 8th goes back two days to the
// 6th, and Sunday the 12th goes back six days to the same Monday.
TEST(LocalDayKeys, TodayAndItsMonday) {
  struct Case {
    int y, m, d;
    const char* today;
    const char* week;
  };
  // The later rows cross a border while stepping back: 2025-01-01 is a Wednesday, so two days
  // earlier is 2024-12-30, and 2024-03-02 is a Saturday, so five days earlier is 26 February
  // because that month has 29 days.
  const Case cases[] = {
      {2025, 1, 6, "2025-01-06", "2025-01-06"},   // a Monday
      {2025, 1, 8, "2025-01-08", "2025-01-06"},   // Wednesday
      {2025, 1, 12, "2025-01-12", "2025-01-06"},  // Sunday belongs to the week before
      {2025, 1, 1, "2025-01-01", "2024-12-30"},   // across a year
      {2024, 3, 2, "2024-03-02", "2024-02-26"},   // across February of a leap year
      {999, 5, 4, "0999-05-04", "0999-04-29"},    // zero-padded year
  };
  for (const auto& c : cases) {
    FakeClock clock;
    clock.set_date(c.y, c.m, c.d);
    const auto k = tovika::local_day_keys(clock);
    EXPECT_EQ(k.today, c.today);
    EXPECT_EQ(k.week, c.week) << c.today;
  }
}

// The two keys are compared independently. A different date clears today's counters, a different
// week key clears the weekly ones, and both keys then take the clock's values.
TEST(ApplyRollover, Table) {
  // The starting counters are not zero, so a clearing that wrongly happens or fails to happen
  // shows up in the result.
  const std::array<std::uint32_t, 7> week{4, 2, 3, 0, 0, 0, 0};
  const TodayStats today{3, 2, 1};
  struct Case {
    const char* name;
    StatsData before;
    int y, m, d;  // the clock's date
    bool changed;
    StatsData after;
  };
  // The keys are compared for difference, not for order: a clock set back a day clears today just
  // as a new day does, and text that is no date at all simply counts as different.
  const Case cases[] = {
      {"same day", record("2025-01-08", "2025-01-06", today, week), 2025, 1, 8, false,
       record("2025-01-08", "2025-01-06", today, week)},
      {"next day, same week", record("2025-01-08", "2025-01-06", today, week), 2025, 1, 9, true,
       record("2025-01-09", "2025-01-06", {}, week)},
      {"Sunday to Monday clears the week", record("2025-01-12", "2025-01-06", today, week), 2025, 1, 13, true,
       record("2025-01-13", "2025-01-13", {}, {})},
      {"wall clock set back a day", record("2025-01-09", "2025-01-06", today, week), 2025, 1, 8, true,
       record("2025-01-08", "2025-01-06", {}, week)},
      {"week key alone differs (other format)", record("2025-01-08", "2025/01/06", today, week), 2025, 1, 8, true,
       record("2025-01-08", "2025-01-06", today, {})},
      {"empty strings", record("", "", today, week), 2025, 1, 8, true, record("2025-01-08", "2025-01-06", {}, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    clock.set_date(c.y, c.m, c.d);
    StatsData s = c.before;
    // The return value tells the caller whether the record changed, which is what loading and
    // get_stats use to decide on a save.
    EXPECT_EQ(tovika::apply_rollover(s, clock), c.changed);
    EXPECT_EQ(s, c.after);
  }
}

TEST(StatsFile, IsWrittenExactlyLikeThis) {
  TempDir dir;
  JsonStores stores(dir.path());
  tovika::save_stats(stores, record("2025-01-08", "2025-01-06", {3, 2, 0}, {4, 2, 3, 0, 0, 0, 0}));
  // The file's text is fixed to the byte: members in alphabetical order, two spaces of indentation
  // and no newline at the end. The counters {3, 2, 0} therefore appear as 3, 0, 2, because
  // slacking_hits sorts before water_checkins.
  EXPECT_EQ(read_file(dir.path() / "stats.json"), R"({
  "stats": {
    "date": "2025-01-08",
    "today": {
      "pomodoros": 3,
      "slacking_hits": 0,
      "water_checkins": 2
    },
    "week_pomodoros": [
      4,
      2,
      3,
      0,
      0,
      0,
      0
    ],
    "week_start": "2025-01-06"
  }
})");
}

TEST(StatsFile, NonAsciiDatesAndLargestCountersAreWrittenRaw) {
  TempDir dir;
  JsonStores stores(dir.path());
  tovika::save_stats(stores, record("二〇二五年", "週一", {kU32Max, 0, 1}, {kU32Max, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(read_file(dir.path() / "stats.json"), R"({
  "stats": {
    "date": "二〇二五年",
    "today": {
      "pomodoros": 4294967295,
      "slacking_hits": 1,
      "water_checkins": 0
    },
    "week_pomodoros": [
      4294967295,
      0,
      0,
      0,
      0,
      0,
      1
    ],
    "week_start": "週一"
  }
})");
}

// Files loaded on Wednesday 2025-01-08 (week of 2025-01-06).
TEST(LoadStats, FileContentsGiveTheseRecords) {
  // Every case that loads describes this same record, so the different forms can be held against
  // one expected value.
  const StatsData kept = record("2025-01-08", "2025-01-06", {3, 2, 1}, {4, 2, 3, 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::string stats_value;  // the value under "stats" (or the whole file when it starts with '#')
    bool loads;               // false: the default record
  };
  // Reading is all or nothing: a single wrong type, missing member or wrong array length gives the
  // default record, and no valid part is saved from the rest. A duplicated member is refused even
  // when both values agree, as with the date written twice, so the reader has to notice it before
  // a parsed object merges the two.
  const Case cases[] = {
      {"object form",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":{"pomodoros":3,"water_checkins":2,"slacking_hits":1},"week_pomodoros":[4,2,3,0,0,0,0]})",
       true},
      {"members in another order, extra members",
       R"({"week_pomodoros":[4,2,3,0,0,0,0],"x":[1],"today":{"slacking_hits":1,"extra":"y","water_checkins":2,"pomodoros":3},"week_start":"2025-01-06","date":"2025-01-08"})",
       true},
      {"array form", R"(["2025-01-08","2025-01-06",[3,2,1],[4,2,3,0,0,0,0]])", true},
      {"array form with today as object",
       R"(["2025-01-08","2025-01-06",{"pomodoros":3,"water_checkins":2,"slacking_hits":1},[4,2,3,0,0,0,0]])", true},
      {"object form with today as array",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0]})", true},
      {"six week entries",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0]})", false},
      {"eight week entries",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0,0]})", false},
      {"counter above 32 bits",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[4294967296,2,1],"week_pomodoros":[4,2,3,0,0,0,0]})",
       false},
      {"negative counter",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,-2,3,0,0,0,0]})", false},
      {"float counter",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[3.0,2,1],"week_pomodoros":[4,2,3,0,0,0,0]})", false},
      {"string counter",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[3,"2",1],"week_pomodoros":[4,2,3,0,0,0,0]})", false},
      {"date not a string",
       R"({"date":20250108,"week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0]})", false},
      {"missing week_start", R"({"date":"2025-01-08","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0]})", false},
      {"today missing a member",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":{"pomodoros":3,"water_checkins":2},"week_pomodoros":[4,2,3,0,0,0,0]})",
       false},
      {"today array of two", R"(["2025-01-08","2025-01-06",[3,2],[4,2,3,0,0,0,0]])", false},
      {"array form of five", R"(["2025-01-08","2025-01-06",[3,2,1],[4,2,3,0,0,0,0],1])", false},
      {"array form of three", R"(["2025-01-08","2025-01-06",[3,2,1]])", false},
      {"duplicated member at the top",
       R"({"date":"2025-01-08","date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0]})",
       false},
      {"duplicated member inside today",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":{"pomodoros":3,"water_checkins":2,"slacking_hits":1,"pomodoros":3},"week_pomodoros":[4,2,3,0,0,0,0]})",
       false},
      // Duplicates inside members the reader ignores are ignored with them.
      {"duplicate inside an extra member",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0],"x":{"a":1,"a":1}})",
       true},
      {"extra member written twice",
       R"({"date":"2025-01-08","week_start":"2025-01-06","x":1,"today":[3,2,1],"x":2,"week_pomodoros":[4,2,3,0,0,0,0]})",
       true},
      {"duplicate inside an extra member of today",
       R"({"date":"2025-01-08","week_start":"2025-01-06","today":{"pomodoros":3,"water_checkins":2,"slacking_hits":1,"note":{"a":1,"a":2}},"week_pomodoros":[4,2,3,0,0,0,0]})",
       true},
      {"duplicated member inside today of the array form",
       R"(["2025-01-08","2025-01-06",{"pomodoros":3,"water_checkins":2,"slacking_hits":1,"slacking_hits":1},[4,2,3,0,0,0,0]])",
       false},
      {"#stats key written twice",
       R"({"stats":{"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0]},"stats":{"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0]}})",
       false},
      {"#duplicate in another key does not matter",
       R"({"other":{"a":1,"a":2},"stats":{"date":"2025-01-08","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[4,2,3,0,0,0,0]}})",
       true},
      {"#no stats key", R"({"statistics":{}})", false},
      {"#truncated", R"({"stats":{"date":"2025-01-08")", false},
      {"null", "null", false},
      {"string", R"("2025-01-08")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The mark is looked for in the case's name, not in its text. Marked cases supply the complete
    // file, which lets them repeat the "stats" key, leave it out or cut the file short.
    const bool whole = c.name[0] == '#';
    const std::string text = whole ? c.stats_value : R"({"stats":)" + c.stats_value + "}";
    write_file(dir.path() / "stats.json", text);
    JsonStores stores(dir.path());
    FakeClock clock;  // 2025-01-08
    const StatsData got = tovika::load_stats(stores, clock);
    // The default record carries today's keys and zero counters, so a refused file looks like a
    // day on which nothing has been counted yet.
    EXPECT_EQ(got, c.loads ? kept : tovika::default_stats(clock));
    // A record that is already today's is not rewritten, whatever its form; a default record
    // replaces a bad one only at the next save, which the default's own roll-over never asks for.
    EXPECT_EQ(read_file(dir.path() / "stats.json"), text);
  }
}

// Loading rolls an older record over and saves it in the same call, without waiting for the first
// count.
TEST(LoadStats, EarlierDayIsRolledOverAndRewrittenAtOnce) {
  struct Case {
    const char* name;
    int y, m, d;
    StatsData want;
  };
  const Case cases[] = {
      {"next day keeps the week", 2025, 1, 9, record("2025-01-09", "2025-01-06", {}, {4, 2, 3, 0, 0, 0, 0})},
      {"next Monday clears the week", 2025, 1, 13, record("2025-01-13", "2025-01-13", {}, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The file is in the array form and dated Wednesday the 8th, with counters that are not zero,
    // so both the kept and the cleared parts can be told apart.
    write_file(dir.path() / "stats.json", R"({"stats":["2025-01-08","2025-01-06",[3,2,1],[4,2,3,0,0,0,0]]})");
    JsonStores stores(dir.path());
    FakeClock clock;
    clock.set_date(c.y, c.m, c.d);
    EXPECT_EQ(tovika::load_stats(stores, clock), c.want);
    // Fresh stores make this a check of the disk contents and not of anything the first stores may
    // still hold in memory.
    JsonStores reread(dir.path());
    auto stored = tovika::stats_from_store(*reread.open("stats.json"));
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(stored.value(), c.want);
  }
}

TEST(LoadStats, NoFileGivesTodayAndWritesNothing) {
  TempDir dir;
  JsonStores stores(dir.path());
  FakeClock clock;
  // With no file the record already has the clock's keys, so there is no roll-over and therefore
  // no reason to save.
  EXPECT_EQ(tovika::load_stats(stores, clock), record("2025-01-08", "2025-01-06", {}, {}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "stats.json"));
}

// Adds a way to plant a record in memory and a way to read back what reached the disk, so a test
// can tell an update that was saved from one that was not.
class CountingTest : public tovika::testing::CoreTest {
 protected:
  // Changes the live record alone. stats.json is untouched, so if the file exists afterwards, the
  // call under test wrote it.
  void seed(StatsData s) {
    state_.stats.with([&](StatsData& live) { live = std::move(s); });
  }
  std::filesystem::path file() const { return dir_.path() / "stats.json"; }
  // The record as stats.json holds it now (read through a fresh store).
  StatsData on_disk() {
    // Opening a new store avoids any contents that stores_ may be keeping in memory.
    JsonStores fresh(dir_.path());
    auto r = tovika::stats_from_store(*fresh.open("stats.json"));
    EXPECT_TRUE(r.ok()) << r.error();
    // An unreadable file has already failed the test at this point. The empty record merely lets
    // the caller carry on without taking a value that is not there.
    return r.ok() ? r.value() : StatsData{};
  }
};

TEST_F(CountingTest, CheckinAfterMidnightAnswersOne) {
  struct Case {
    const char* name;
    int y, m, d;
    std::array<std::uint32_t, 7> week_after;
  };
  const Case cases[] = {
      {"Thursday keeps the week", 2025, 1, 9, {4, 2, 3, 0, 0, 0, 0}},
      {"Monday clears the week", 2025, 1, 13, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by both rounds, so the clock and the record have to be put back before
    // each one.
    clock_.set_date(2025, 1, 8);
    seed(record("2025-01-08", "2025-01-06", {3, 7, 1}, {4, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(tovika::checkin_water(state_, stores_, clock_), 8u);
    clock_.set_date(c.y, c.m, c.d);
    // The roll-over comes before the increment. In the other order, the answer would be 9, or the
    // new check-in would be cleared along with the old ones.
    EXPECT_EQ(tovika::checkin_water(state_, stores_, clock_), 1u);
    const StatsData s = state_.stats.read();
    // Moving to a new day clears the pomodoros and slacking hits as well, even though only water
    // was counted.
    EXPECT_EQ(s.today, (TodayStats{0, 1, 0}));
    EXPECT_EQ(s.week_pomodoros, c.week_after);
    EXPECT_EQ(on_disk(), s);
  }
}

TEST_F(CountingTest, GetStatsWritesOnlyWhenRollOverChangedSomething) {
  seed(record("2025-01-08", "2025-01-06", {3, 2, 1}, {4, 2, 3, 0, 0, 0, 0}));
  clock_.set_date(2025, 1, 9);
  auto sum = tovika::get_stats(state_, stores_, clock_);
  EXPECT_EQ(sum.today, TodayStats{});
  EXPECT_EQ(sum.week_pomodoros, (std::array<std::uint32_t, 7>{4, 2, 3, 0, 0, 0, 0}));
  ASSERT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(on_disk().date, "2025-01-09");

  // With the file gone, a second call on the same day would bring it back if it saved without a
  // change.
  std::filesystem::remove(file());
  (void)tovika::get_stats(state_, stores_, clock_);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(CountingTest, WaterReminderRollOverIsNotSavedAndGetStatsThenWritesNothing) {
  seed(record("2025-01-08", "2025-01-06", {3, 2, 1}, {4, 2, 3, 0, 0, 0, 0}));
  clock_.set_date(2025, 1, 9);
  // This path rolls the record over in memory but does not save it. The record then already has
  // today's keys, so the get_stats call below finds nothing to change and does not write either.
  EXPECT_EQ(tovika::water_count_for_reminder(state_, stores_, clock_), 0u);
  EXPECT_FALSE(std::filesystem::exists(file()));
  auto sum = tovika::get_stats(state_, stores_, clock_);
  EXPECT_EQ(sum.today, TodayStats{});
  EXPECT_FALSE(std::filesystem::exists(file()));
  // The next counting path writes the rolled-over record.
  tovika::count_slacking_hit(state_, stores_, clock_);
  // The saved record holds the new day's keys and the one hit, so the earlier roll-over reaches
  // the disk together with the next count.
  EXPECT_EQ(on_disk(), record("2025-01-09", "2025-01-06", {0, 0, 1}, {4, 2, 3, 0, 0, 0, 0}));
}

// One completed pomodoro raises two counters, today's total and the entry of its weekday, and both
// must reach the file.
TEST_F(CountingTest, CompletedPomodoroCountsTodayAndItsWeekday) {
  struct Case {
    int d;
    std::size_t entry;
  };
  // 2025-01-06 is a Monday; the 12th a Sunday.
  const Case cases[] = {{6, 0}, {8, 2}, {12, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    clock_.set_date(2025, 1, c.d);
    // A zero record dated by the clock starts each round afresh, and no roll-over can interfere
    // with the counts.
    seed(tovika::default_stats(clock_));
    tovika::count_completed_pomodoro(state_, stores_, clock_);
    tovika::count_completed_pomodoro(state_, stores_, clock_);
    const StatsData s = state_.stats.read();
    EXPECT_EQ(s.today.pomodoros, 2u);
    std::array<std::uint32_t, 7> want{};
    want[c.entry] = 2;
    EXPECT_EQ(s.week_pomodoros, want);
    EXPECT_EQ(on_disk(), s);
  }
}

TEST_F(CountingTest, CountersStopAtTheirLargestValue) {
  // The record must carry the clock's own date, or the roll-over would clear the counters before
  // they could be tested. The 8th is a Wednesday, so entry 2 is the weekly one at its limit.
  seed(record("2025-01-08", "2025-01-06", {kU32Max, kU32Max, kU32Max}, {0, 0, kU32Max, 0, 0, 0, 0}));
  // An unsigned 32-bit counter would wrap to 0 on one more increment. It stays at 4294967295, and
  // the check-in answers with that value.
  EXPECT_EQ(tovika::checkin_water(state_, stores_, clock_), kU32Max);
  tovika::count_completed_pomodoro(state_, stores_, clock_);
  tovika::count_slacking_hit(state_, stores_, clock_);
  const StatsData s = state_.stats.read();
  EXPECT_EQ(s.today, (TodayStats{kU32Max, kU32Max, kU32Max}));
  EXPECT_EQ(s.week_pomodoros[2], kU32Max);
}

TEST(Counting, UnwritableFolderKeepsCountingInMemory) {
  TempDir dir;
  // A regular file stands where the folder should be, so nothing can be created below it. Unlike
  // read-only permissions, this also blocks a user with administrator rights.
  write_file(dir.path() / "blocked", "x");
  JsonStores stores(dir.path() / "blocked");
  FakeClock clock;
  AppState state(Settings{}, tovika::default_stats(clock), tovika::ReminderTimers{});
  EXPECT_EQ(tovika::checkin_water(state, stores, clock), 1u);
  // The second answer is 2, so the failed save neither undid the first count nor made a later call
  // start over.
  EXPECT_EQ(tovika::checkin_water(state, stores, clock), 2u);
  tovika::count_slacking_hit(state, stores, clock);
  EXPECT_EQ(tovika::get_stats(state, stores, clock).today, (TodayStats{0, 2, 1}));
}

TEST(StatsJson, SummaryShape) {
  tovika::StatsSummary s{{1, 2, 3}, {1, 2, 3, 4, 5, 6, 7}};
  // Here the members keep the order pomodoros, water_checkins, slacking_hits, unlike the
  // alphabetical order of stats.json, so the two texts cannot stand in for each other.
  EXPECT_EQ(tovika::summary_to_json(s).dump(),
            R"({"today":{"pomodoros":1,"water_checkins":2,"slacking_hits":3},"week_pomodoros":[1,2,3,4,5,6,7]})");
}

}  // namespace
