// The pomodoro engine driven pass by pass on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>

#include "features/app_state.h"
#include "core/json_store.h"
#include "support/core_fixture.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::AppState;
using tovika::Instant;
using tovika::Json;
using tovika::Phase;
using tovika::PomodoroState;
using tovika::Settings;
using tovika::StatsData;
using tovika::testing::FakeClock;
using tovika::testing::RecordingHost;
using tovika::testing::TempDir;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

class PomodoroTest : public tovika::testing::CoreTest {
 protected:
  void set_lengths(std::uint64_t work, std::uint64_t brk) {
    state_.settings.with([&](Settings& s) {
      s.pomodoro.work_minutes = work;
      s.pomodoro.break_minutes = brk;
    });
  }
  void start() { tovika::start_pomodoro(state_, clock_); }
  void stop() { tovika::stop_pomodoro(state_); }
  void tick() { tovika::pomodoro_tick(state_, stores_, host_, clock_); }
  PomodoroState pomodoro() { return state_.pomodoro.read(); }
  Json get_pomodoro_state_json() { return tovika::get_pomodoro_state(state_); }
  StatsData stats() { return state_.stats.read(); }
  std::vector<tovika::testing::EmittedEvent> events() { return host_.take_events(); }

  // The "stats" record as written to stats.json, or null when the file was never written.
  Json stats_file() {
    std::ifstream in(dir_.path() / "stats.json");
    if (!in) return nullptr;
    return Json::parse(in).at("stats");
  }

  // Idle, mid-work (100 s in) or mid-break (10 s in) with the default 25/5 lengths.
  void enter(Phase phase) {
    if (phase == Phase::Idle) return;
    start();
    clock_.advance(100s);
    tick();
    if (phase == Phase::Break) {
      clock_.advance(25min);
      tick();
      clock_.advance(10s);
      tick();
    }
    ASSERT_EQ(pomodoro().phase, phase);
    events();
  }
};

void expect_idle(const PomodoroState& p) {
  EXPECT_EQ(p.phase, Phase::Idle);
  EXPECT_FALSE(p.running);
  EXPECT_EQ(p.remaining_secs, 0u);
  EXPECT_FALSE(p.ends_at.has_value());
}

void expect_tick(const tovika::testing::EmittedEvent& e, const char* phase, std::uint64_t remaining,
                 bool long_break = false) {
  EXPECT_EQ(e.event, "pomodoro-tick");
  EXPECT_EQ(e.payload.dump(),
            Json({{"phase", phase}, {"remaining_secs", remaining}, {"long_break", long_break}}).dump());
  EXPECT_EQ(e.target, std::optional<std::string>("main"));
}

void expect_finished(const tovika::testing::EmittedEvent& e, const char* phase, bool long_break = false) {
  EXPECT_EQ(e.event, "pomodoro-finished");
  EXPECT_EQ(e.payload.dump(), Json({{"phase", phase}, {"long_break", long_break}}).dump());
  EXPECT_EQ(e.target, std::optional<std::string>("main"));
}

TEST_F(PomodoroTest, StartsIdleAndStaysSilentWhileIdle) {
  expect_idle(pomodoro());
  EXPECT_EQ(tovika::get_pomodoro_state(state_).dump(),
            R"({"phase":"idle","remaining_secs":0,"running":false,"long_break":false})");
  for (int i = 0; i < 5; ++i) {
    clock_.advance(1s);
    tick();
  }
  EXPECT_TRUE(events().empty());
}

// start and stop from each phase: the previous state is never examined, nothing is emitted,
// nothing is counted.
struct CommandCase {
  const char* name;
  Phase from;
  bool start;
};

class PomodoroCommandTest : public PomodoroTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(PomodoroCommandTest, CommandFromPhase) {
  const CommandCase c = GetParam();
  enter(c.from);
  const StatsData before = stats();
  const Instant at = clock_.now();
  if (c.start) {
    start();
    const PomodoroState p = pomodoro();
    EXPECT_EQ(p.phase, Phase::Work);
    EXPECT_TRUE(p.running);
    EXPECT_EQ(p.remaining_secs, 1500u);
    EXPECT_EQ(p.ends_at, std::optional<Instant>(at + 1500s));
    EXPECT_EQ(tovika::get_pomodoro_state(state_).dump(),
              R"({"phase":"work","remaining_secs":1500,"running":true,"long_break":false})");
  } else {
    stop();
    expect_idle(pomodoro());
    // A stopped timer stays silent.
    clock_.advance(30min);
    tick();
  }
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(stats(), before);
}

INSTANTIATE_TEST_SUITE_P(EachPhase, PomodoroCommandTest,
                         ::testing::Values(CommandCase{"StartFromIdle", Phase::Idle, true},
                                           CommandCase{"RestartDuringWork", Phase::Work, true},
                                           CommandCase{"StartDuringBreak", Phase::Break, true},
                                           CommandCase{"StopWhenIdle", Phase::Idle, false},
                                           CommandCase{"StopDuringWork", Phase::Work, false},
                                           CommandCase{"StopDuringBreak", Phase::Break, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PomodoroTest, FullCycleEmitsTicksThenFinishedEvents) {
  start();
  EXPECT_EQ(pomodoro().remaining_secs, 1500u);

  // Passes a little over a second apart: fractions of a second are dropped.
  clock_.advance(1s);
  tick();
  clock_.advance(1200ms);
  tick();
  clock_.advance(1497s - 200ms);  // 1499 s in: 1 s before the end
  tick();
  auto ev = events();
  ASSERT_EQ(ev.size(), 3u);
  expect_tick(ev[0], "work", 1499);
  expect_tick(ev[1], "work", 1497);
  expect_tick(ev[2], "work", 1);
  EXPECT_EQ(pomodoro().remaining_secs, 1u);

  // The pass at the end instant finishes the work phase instead of ticking.
  clock_.advance(1s);
  tick();
  ev = events();
  ASSERT_EQ(ev.size(), 1u);
  expect_finished(ev[0], "work");
  PomodoroState p = pomodoro();
  EXPECT_EQ(p.phase, Phase::Break);
  EXPECT_TRUE(p.running);
  EXPECT_EQ(p.remaining_secs, 300u);
  EXPECT_EQ(p.ends_at, std::optional<Instant>(clock_.now() + 300s));
  EXPECT_EQ(stats().today.pomodoros, 1u);
  EXPECT_EQ(stats().week_pomodoros[2], 1u);  // 2025-01-08 is a Wednesday
  EXPECT_EQ(stats_file().at("today").at("pomodoros"), 1);

  clock_.advance(299500ms);
  tick();
  ev = events();
  ASSERT_EQ(ev.size(), 1u);
  expect_tick(ev[0], "break", 0);  // half a second left: still the break

  // A late pass ends the break; nothing more is counted.
  clock_.advance(3s);
  tick();
  ev = events();
  ASSERT_EQ(ev.size(), 1u);
  expect_finished(ev[0], "break");
  expect_idle(pomodoro());
  EXPECT_EQ(stats().today.pomodoros, 1u);

  for (int i = 0; i < 3; ++i) {
    clock_.advance(1s);
    tick();
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(PomodoroTest, LatePassMeasuresTheBreakFromItself) {
  start();
  clock_.advance(1500s + 2500ms);
  tick();
  EXPECT_EQ(pomodoro().ends_at, std::optional<Instant>(clock_.now() + 300s));
}

// A stored 0 means one minute, for both lengths.
struct LengthCase {
  std::uint64_t work_minutes, break_minutes, work_secs, break_secs;
};

class PomodoroLengthTest : public PomodoroTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(PomodoroLengthTest, PhaseLengths) {
  const LengthCase c = GetParam();
  set_lengths(c.work_minutes, c.break_minutes);
  start();
  EXPECT_EQ(pomodoro().remaining_secs, c.work_secs);
  clock_.advance(std::chrono::seconds(c.work_secs) - 1ns);
  tick();
  EXPECT_EQ(pomodoro().phase, Phase::Work);
  clock_.advance(1ns);
  tick();
  EXPECT_EQ(pomodoro().phase, Phase::Break);
  EXPECT_EQ(pomodoro().remaining_secs, c.break_secs);
  clock_.advance(std::chrono::seconds(c.break_secs) - 1ns);
  tick();
  EXPECT_EQ(pomodoro().phase, Phase::Break);
  clock_.advance(1ns);
  tick();
  expect_idle(pomodoro());
}

INSTANTIATE_TEST_SUITE_P(Minutes, PomodoroLengthTest,
                         ::testing::Values(LengthCase{0, 0, 60, 60}, LengthCase{1, 1, 60, 60},
                                           LengthCase{25, 5, 1500, 300}, LengthCase{0, 7, 60, 420},
                                           LengthCase{999, 999, 59940, 59940}));

TEST_F(PomodoroTest, SettingsChangedDuringWork) {
  start();
  clock_.advance(10min);
  tick();
  // The work length was read at the start; the break length is read when the work ends.
  set_lengths(50, 15);
  clock_.advance(15min - 1s);
  tick();
  EXPECT_EQ(pomodoro().phase, Phase::Work);
  clock_.advance(1s);
  tick();
  EXPECT_EQ(pomodoro().phase, Phase::Break);
  EXPECT_EQ(pomodoro().remaining_secs, 900u);
}

TEST_F(PomodoroTest, RunningWithoutEndInstantFallsBackToIdleSilently) {
  state_.pomodoro.with([](PomodoroState& p) {
    p.phase = Phase::Work;
    p.running = true;
    p.remaining_secs = 42;
    p.ends_at.reset();
  });
  tick();
  expect_idle(pomodoro());
  EXPECT_TRUE(events().empty());
}

// The completed pomodoro lands on the weekday of the local date at the end of the work phase.
struct CountCase {
  const char* name;
  StatsData stored;  // what the record held when the work phase ran out
  int y, m, d;       // the local date at that moment
  std::array<std::uint32_t, 7> week;
  std::uint32_t today;
  const char* week_start;
};

class PomodoroCountTest : public PomodoroTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PomodoroCountTest, CountsOnTheRightDay) {
  const CountCase c = GetParam();
  state_.stats.with([&](StatsData& s) { s = c.stored; });
  set_lengths(1, 1);
  start();
  clock_.set_date(c.y, c.m, c.d);
  clock_.advance(60s);
  tick();
  const StatsData s = stats();
  EXPECT_EQ(s.week_pomodoros, c.week);
  EXPECT_EQ(s.today.pomodoros, c.today);
  EXPECT_EQ(s.date, tovika::make_date(c.y, c.m, c.d).iso());
  EXPECT_EQ(s.week_start, c.week_start);
  const Json file = stats_file();
  ASSERT_FALSE(file.is_null());
  EXPECT_EQ(file.at("week_start"), c.week_start);
  EXPECT_EQ(file.at("today").at("pomodoros"), c.today);
}

INSTANTIATE_TEST_SUITE_P(Calendar, PomodoroCountTest,
                         ::testing::Values(CountCase{"Sunday",
                                                     {"2025-01-12", "2025-01-06", {2, 0, 0}, {1, 3, 5, 0, 0, 0, 0}},
                                                     2025,
                                                     1,
                                                     12,
                                                     {1, 3, 5, 0, 0, 0, 1},
                                                     3,
                                                     "2025-01-06"},
                                           CountCase{"JustAfterMidnightOnMonday",
                                                     {"2025-01-12", "2025-01-06", {4, 1, 2}, {1, 3, 5, 2, 2, 2, 4}},
                                                     2025,
                                                     1,
                                                     13,
                                                     {1, 0, 0, 0, 0, 0, 0},
                                                     1,
                                                     "2025-01-13"},
                                           CountCase{"NewDaySameWeek",
                                                     {"2025-01-07", "2025-01-06", {6, 1, 0}, {3, 6, 0, 0, 0, 0, 0}},
                                                     2025,
                                                     1,
                                                     8,
                                                     {3, 6, 1, 0, 0, 0, 0},
                                                     1,
                                                     "2025-01-06"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PomodoroTest, LargestLengthsClampInsteadOfOverflowing) {
  set_lengths(kU64Max, kU64Max);
  start();
  PomodoroState p = pomodoro();
  EXPECT_EQ(p.phase, Phase::Work);
  EXPECT_EQ(p.ends_at, std::optional<Instant>(Instant::max()));
  // The remaining seconds count down to the last instant the clock can hold.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(Instant::max() - clock_.now()).count();
  EXPECT_EQ(p.remaining_secs, static_cast<std::uint64_t>(left));
  clock_.advance(1s);
  tick();
  auto ev = events();
  ASSERT_EQ(ev.size(), 1u);
  expect_tick(ev[0], "work", static_cast<std::uint64_t>(left - 1));

  // A break of the largest length after a work phase that ends.
  set_lengths(1, kU64Max);
  start();
  clock_.advance(60s);
  tick();
  p = pomodoro();
  EXPECT_EQ(p.phase, Phase::Break);
  EXPECT_EQ(p.ends_at, std::optional<Instant>(Instant::max()));
  EXPECT_GT(p.remaining_secs, 0u);
}

}  // namespace

namespace {

// One pomodoro after another, each run to its end: the break each one got (in minutes, 0 when it
// was long) and every event on the way, checked against the expected cycle.
struct LongBreakCase {
  const char* name;
  std::optional<std::uint64_t> every;         // nothing: the settings as they come
  std::optional<std::uint64_t> long_minutes;  // nothing: the default
  std::vector<std::uint64_t> breaks;          // each pomodoro's break in seconds
  std::vector<bool> long_breaks;              // whether it was the long one
};

void PrintTo(const LongBreakCase& c, std::ostream* os) { *os << c.name; }

class LongBreakTest : public PomodoroTest, public ::testing::WithParamInterface<LongBreakCase> {};

TEST_P(LongBreakTest, EveryNthWorkPhaseEarnsTheLongBreak) {
  const LongBreakCase c = GetParam();
  ASSERT_EQ(c.breaks.size(), c.long_breaks.size());
  state_.settings.with([&](Settings& s) {
    if (c.every) s.pomodoro.long_break_every = *c.every;
    if (c.long_minutes) s.pomodoro.long_break_minutes = *c.long_minutes;
  });
  for (std::size_t i = 0; i < c.breaks.size(); ++i) {
    SCOPED_TRACE("pomodoro " + std::to_string(i + 1));
    start();
    EXPECT_EQ(get_pomodoro_state_json()["long_break"], false);
    clock_.advance(25min);
    tick();
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    expect_finished(ev[0], "work", c.long_breaks[i]);
    const PomodoroState p = pomodoro();
    EXPECT_EQ(p.phase, Phase::Break);
    EXPECT_EQ(p.long_break, c.long_breaks[i]);
    EXPECT_EQ(p.remaining_secs, c.breaks[i]);
    EXPECT_EQ(get_pomodoro_state_json()["long_break"], c.long_breaks[i]);

    clock_.advance(std::chrono::seconds(c.breaks[i] - 1));
    tick();
    ev = events();
    ASSERT_EQ(ev.size(), 1u);
    expect_tick(ev[0], "break", 1, c.long_breaks[i]);
    clock_.advance(1s);
    tick();
    ev = events();
    ASSERT_EQ(ev.size(), 1u);
    expect_finished(ev[0], "break", c.long_breaks[i]);
    expect_idle(pomodoro());
    EXPECT_FALSE(pomodoro().long_break);
  }
  EXPECT_EQ(stats().today.pomodoros, c.breaks.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, LongBreakTest,
    ::testing::Values(
        // The settings as shipped: 25 minutes of work, 5 of break, and never a long one.
        LongBreakCase{
            "DefaultSettings", {}, {}, {300, 300, 300, 300, 300, 300}, {false, false, false, false, false, false}},
        LongBreakCase{"EveryFourth",
                      4,
                      {},
                      {300, 300, 300, 900, 300, 300, 300, 900},
                      {false, false, false, true, false, false, false, true}},
        LongBreakCase{"EveryOne", 1, 20, {1200, 1200, 1200}, {true, true, true}},
        // A long break of 0 minutes lasts one, as every length does.
        LongBreakCase{"EverySecondOfZeroMinutes", 2, 0, {300, 60, 300, 60}, {false, true, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PomodoroTest, OnlyCompletedWorkPhasesCountTowardsTheLongBreak) {
  state_.settings.with([](Settings& s) { s.pomodoro.long_break_every = 3; });
  const auto finish_work = [&] {
    start();
    clock_.advance(25min);
    tick();
    const PomodoroState p = pomodoro();
    events();
    stop();
    return p.long_break;
  };
  EXPECT_FALSE(finish_work());
  // A work phase stopped half-way and a break cut short leave the count as it was.
  start();
  clock_.advance(10min);
  tick();
  stop();
  EXPECT_FALSE(finish_work());
  EXPECT_TRUE(finish_work());
  // After the long break the count begins again.
  EXPECT_FALSE(finish_work());
  EXPECT_FALSE(finish_work());
  // Lowering the setting below the count already made gives the long break at the next end.
  state_.settings.with([](Settings& s) { s.pomodoro.long_break_every = 1; });
  EXPECT_TRUE(finish_work());
  // Set back to 0, the long break never comes, whatever the count.
  state_.settings.with([](Settings& s) { s.pomodoro.long_break_every = 0; });
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(finish_work());
}

}  // namespace
