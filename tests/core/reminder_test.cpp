// The reminder scheduler driven pass by pass on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "features/app_state.h"
#include "core/json_store.h"
#include "support/core_fixture.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::AppState;
using tovika::Instant;
using tovika::Json;
using tovika::ReminderTimers;
using tovika::Settings;
using tovika::StatsData;
using tovika::testing::FakeClock;
using tovika::testing::RecordingHost;
using tovika::testing::TempDir;

// Used as a minute count whose conversion to seconds cannot fit in 64 bits, so the clamping test
// can reach the overflow path.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Equality covers both time and kind, so comparing two vectors of these checks what fired, when it
// fired and in which order.
struct Fired {
  std::chrono::seconds at;  // since the start of the test
  std::string kind;
  friend bool operator==(const Fired&, const Fired&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints entries such
// as "stretch@2700s" instead of raw bytes.
void PrintTo(const Fired& f, std::ostream* os) { *os << f.kind << "@" << f.at.count() << "s"; }

// Tests move clock_ by hand, call tick() for a single pass, then read the events from host_ or the
// due instants from timers(). Nothing happens between passes, so the instant at which something
// fires is that of the pass that noticed it.
class ReminderTest : public tovika::testing::CoreTest {
 protected:
  // The reminders are scheduled from the fake clock's start, which the fixture's clock shares.
  ReminderTest() : CoreTest(tovika::schedule_reminders(Settings{}, FakeClock().now())), start_(clock_.now()) {}

  // Changes the settings record alone and leaves the due instants as they are. The on/off switches
  // take effect at the next pass, but a new interval needs restart_reminders() before the current
  // countdown follows it.
  void edit(const std::function<void(Settings&)>& fn) { state_.settings.with(fn); }
  void tick() { tovika::reminder_tick(state_, stores_, host_, clock_); }
  ReminderTimers timers() { return state_.reminders.read(); }
  void snooze(std::string_view kind, std::uint64_t minutes) { tovika::snooze_reminder(state_, clock_, kind, minutes); }

  // Runs passes one second apart for `span` and lists what fired, in order.
  std::vector<Fired> run_for(std::chrono::seconds span) {
    std::vector<Fired> out;
    // The clock moves before each pass, so a run leaves out its starting instant and includes its
    // last one. Back-to-back runs therefore neither repeat nor skip a second.
    const Instant until = clock_.now() + span;
    while (clock_.now() < until) {
      clock_.advance(1s);
      tick();
      // Taking the events also empties the host's list. Events of another type must be taken
      // before a run starts, or the name check below fails on them.
      for (const auto& e : host_.take_events()) {
        EXPECT_EQ(e.event, "reminder-fired");
        EXPECT_EQ(e.target, std::optional<std::string>("main"));
        out.push_back({std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start_),
                       e.payload.at("kind").get<std::string>()});
      }
    }
    return out;
  }

  // Initialised after the base class, so clock_ already exists when it is read. It is the zero
  // point for Fired::at.
  Instant start_;
};

TEST_F(ReminderTest, InitialScheduleUsesBothLengthsFromOneInstant) {
  EXPECT_EQ(timers().next_water, start_ + 60min);
  EXPECT_EQ(timers().next_stretch, start_ + 45min);
  Settings zero;
  zero.reminder.water_interval = 0;
  zero.reminder.stretch_interval = 0;
  const ReminderTimers t = tovika::schedule_reminders(zero, start_);
  EXPECT_EQ(t.next_water, start_ + 1min);
  EXPECT_EQ(t.next_stretch, start_ + 1min);
}

// Stretch falls at 45, 90 and 135 minutes, water at 60 and 120. Stopping at 140 keeps clear of
// minute 180, where both would be due in the same pass.
TEST_F(ReminderTest, DefaultIntervalsGiveTheInterleavedSequence) {
  const auto fired = run_for(140min);
  const std::vector<Fired> expected{
      {45min, "stretch"}, {60min, "water"}, {90min, "stretch"}, {120min, "water"}, {135min, "stretch"}};
  EXPECT_EQ(fired, expected);
}

TEST_F(ReminderTest, EventPayloadsCarryTextAndCount) {
  edit([](Settings& s) {
    s.reminder.water_interval = 1;
    s.reminder.stretch_interval = 1;
    s.reminder.water_text = "drink";
    s.reminder.stretch_text = "";
  });
  // Without this the due instants would still be 60 and 45 minutes away, and the pass at 60
  // seconds would emit nothing.
  tovika::restart_reminders(state_, clock_);
  state_.stats.with([](StatsData& s) { s.today.water_checkins = 3; });
  clock_.advance(60s);
  tick();  // both due in the same pass: water first
  const auto ev = host_.take_events();
  ASSERT_EQ(ev.size(), 2u);
  // Comparing the dumped text fixes the order of the keys as well as their values. The count of 3
  // belongs to water, and stretch reports its own 0.
  EXPECT_EQ(ev[0].payload.dump(), R"({"kind":"water","text":"drink","count_today":3})");
  EXPECT_EQ(ev[1].payload.dump(), R"({"kind":"stretch","text":"","count_today":0})");
  // Each rescheduled a full interval from this pass.
  EXPECT_EQ(timers().next_water, clock_.now() + 60s);
  EXPECT_EQ(timers().next_stretch, clock_.now() + 60s);
}

TEST_F(ReminderTest, WaterCountAfterMidnightIsRolledOverButNotSaved) {
  // Stretch would be due at 45 minutes and add a second event to the pass at 60.
  edit([](Settings& s) { s.reminder.stretch_enabled = false; });
  state_.stats.with([](StatsData& s) { s.today.water_checkins = 5; });
  clock_.set_date(2025, 1, 9);
  clock_.advance(60min);
  tick();
  const auto ev = host_.take_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload.at("count_today"), 0);
  EXPECT_EQ(state_.stats.read().date, "2025-01-09");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "stats.json"));
}

// In five hours water fell due five times and stretch six, yet one pass emits one event for each.
// Water comes first although stretch was due earlier, so the order is by kind and not by due time.
// The second pass at the same instant finds both already moved on.
TEST_F(ReminderTest, LongPauseFiresEachKindOnceThenWaitsAFullInterval) {
  clock_.advance(5h);
  tick();
  const auto ev = host_.take_events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].payload.at("kind"), "water");
  EXPECT_EQ(ev[1].payload.at("kind"), "stretch");
  EXPECT_EQ(timers().next_water, clock_.now() + 60min);
  EXPECT_EQ(timers().next_stretch, clock_.now() + 45min);
  tick();
  EXPECT_TRUE(host_.take_events().empty());
}

// A disabled kind is neither tested nor advanced; the other runs on.
struct DisabledCase {
  const char* name;
  bool water, stretch;
  // In firing order. With water off, stretch comes at 45 and 90 minutes; with stretch off, water
  // comes at 60 and at 120, the very last pass of the run.
  std::vector<std::string> kinds_in_first_two_hours;
};

class ReminderDisabledTest : public ReminderTest, public ::testing::WithParamInterface<DisabledCase> {};

TEST_P(ReminderDisabledTest, OnlyEnabledKindsFire) {
  const DisabledCase c = GetParam();
  edit([&](Settings& s) {
    s.reminder.water_enabled = c.water;
    s.reminder.stretch_enabled = c.stretch;
  });
  // A disabled kind must still hold this value after two hours, even though that instant has long
  // passed.
  const ReminderTimers before = timers();
  std::vector<std::string> kinds;
  for (const auto& f : run_for(120min)) kinds.push_back(f.kind);
  EXPECT_EQ(kinds, c.kinds_in_first_two_hours);
  if (!c.water) EXPECT_EQ(timers().next_water, before.next_water);
  if (!c.stretch) EXPECT_EQ(timers().next_stretch, before.next_stretch);
}

INSTANTIATE_TEST_SUITE_P(Switches, ReminderDisabledTest,
                         ::testing::Values(DisabledCase{"WaterOff", false, true, {"stretch", "stretch"}},
                                           DisabledCase{"StretchOff", true, false, {"water", "water"}},
                                           DisabledCase{"BothOff", false, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The snooze replaces the due instant of the named kind; 0 means one minute; other strings,
// including other letter cases, change nothing.
struct SnoozeCase {
  const char* name;
  std::string kind;
  std::uint64_t minutes;
  // For example, "water" with 0 minutes gives a water delay of one minute and leaves stretch at
  // nullopt.
  std::optional<std::chrono::seconds> water, stretch;  // new delay from now; nullopt: unchanged
};

class ReminderSnoozeTest : public ReminderTest, public ::testing::WithParamInterface<SnoozeCase> {};

TEST_P(ReminderSnoozeTest, ReplacesTheNamedCountdown) {
  const SnoozeCase c = GetParam();
  // Moves now away from the start, so that a delay counted from the snooze (17 minutes after the
  // start for a 10-minute one) differs from one counted from the original schedule.
  clock_.advance(7min);
  const ReminderTimers before = timers();
  snooze(c.kind, c.minutes);
  const ReminderTimers after = timers();
  EXPECT_EQ(after.next_water, c.water ? clock_.now() + *c.water : before.next_water);
  EXPECT_EQ(after.next_stretch, c.stretch ? clock_.now() + *c.stretch : before.next_stretch);
}

// The 200-minute stretch case exceeds the 45-minute interval, which shows that a snooze may
// lengthen the wait and is not capped by the interval.
INSTANTIATE_TEST_SUITE_P(Kinds, ReminderSnoozeTest,
                         ::testing::Values(SnoozeCase{"Water10", "water", 10, 10min, std::nullopt},
                                           SnoozeCase{"Water0", "water", 0, 1min, std::nullopt},
                                           SnoozeCase{"Stretch10", "stretch", 10, std::nullopt, 10min},
                                           SnoozeCase{"Stretch0", "stretch", 0, std::nullopt, 1min},
                                           SnoozeCase{"StretchLongerThanInterval", "stretch", 200, std::nullopt,
                                                      200min},
                                           SnoozeCase{"OtherCase", "Water", 10, std::nullopt, std::nullopt},
                                           SnoozeCase{"Unknown", "coffee", 10, std::nullopt, std::nullopt},
                                           SnoozeCase{"Empty", "", 0, std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Water fires at 60 minutes and would next come at 120; the snooze brings that to 70. The run ends
// at 71, so exactly one event is expected, and the following one is a full interval later.
TEST_F(ReminderTest, SnoozeAfterAWaterEventShortensTheWait) {
  edit([](Settings& s) { s.reminder.stretch_enabled = false; });
  clock_.advance(60min);
  tick();
  ASSERT_EQ(host_.take_events().size(), 1u);
  const Instant fired_at = clock_.now();
  snooze("water", 10);
  std::vector<std::string> kinds;
  std::chrono::seconds water_at{};
  for (const auto& f : run_for(11min)) {
    kinds.push_back(f.kind);
    if (f.kind == "water") water_at = f.at;
  }
  EXPECT_EQ(kinds, std::vector<std::string>{"water"});
  EXPECT_EQ(start_ + water_at, fired_at + 10min);
}

TEST_F(ReminderTest, SnoozeOfADisabledKindHasNoEffectWhileDisabled) {
  edit([](Settings& s) { s.reminder.water_enabled = false; });
  snooze("water", 0);
  // The due instant is replaced even while the kind is off; it is the pass that ignores it.
  EXPECT_EQ(timers().next_water, clock_.now() + 1min);
  const auto fired = run_for(5min);
  EXPECT_TRUE(fired.empty());
}

TEST_F(ReminderTest, SetSettingsRestartsBothCountdowns) {
  clock_.advance(30min);
  Settings next;
  next.reminder.water_enabled = false;
  ASSERT_TRUE(tovika::set_settings(state_, stores_, host_, clock_, tovika::settings_to_json(next)).ok());
  // A switched-off kind gets a fresh due instant too: saved at 30 minutes, water moves to 90 and
  // stretch to 75.
  EXPECT_EQ(timers().next_water, clock_.now() + 60min);
  EXPECT_EQ(timers().next_stretch, clock_.now() + 45min);
  const auto ev = host_.take_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].event, "settings-changed");
  // Without the save, stretch would have come at 45 minutes; now it comes 45 minutes after it,
  // and water, switched off, never.
  const auto fired = run_for(100min);
  const std::vector<Fired> expected{{75min, "stretch"}, {120min, "stretch"}};
  EXPECT_EQ(fired, expected);
}

// The save at 44 minutes comes one minute before stretch was due and pushes it to 89. The first
// run ends at 88 and stays silent; the next minute reaches it.
TEST_F(ReminderTest, SetSettingsWithTheSameRecordStillRestarts) {
  clock_.advance(44min);
  ASSERT_TRUE(tovika::set_settings(state_, stores_, host_, clock_, tovika::get_settings(state_)).ok());
  // Discards what the save emitted, since run_for() accepts reminder events only.
  host_.take_events();
  EXPECT_TRUE(run_for(44min).empty());
  const auto fired = run_for(1min);
  const std::vector<Fired> expected{{89min, "stretch"}};
  EXPECT_EQ(fired, expected);
}

TEST_F(ReminderTest, ZeroIntervalRemindsEveryMinute) {
  edit([](Settings& s) {
    s.reminder.water_interval = 0;
    s.reminder.stretch_enabled = false;
  });
  tovika::restart_reminders(state_, clock_);
  const auto fired = run_for(3min);
  const std::vector<Fired> expected{{1min, "water"}, {2min, "water"}, {3min, "water"}};
  EXPECT_EQ(fired, expected);
}

TEST_F(ReminderTest, LargestValuesClampToTheLastInstant) {
  edit([](Settings& s) {
    s.reminder.water_interval = kU64Max;
    s.reminder.stretch_interval = kU64Max;
  });
  tovika::restart_reminders(state_, clock_);
  EXPECT_EQ(timers().next_water, Instant::max());
  EXPECT_EQ(timers().next_stretch, Instant::max());
  snooze("water", kU64Max);
  // The quotient is 307445734561825860, and one more minute times 60 passes the 64-bit limit by
  // 45. Unchecked, the product would wrap round to a plausible 44 seconds instead of clamping.
  snooze("stretch", kU64Max / 60 + 1);  // the first value whose seconds do not fit
  EXPECT_EQ(timers().next_water, Instant::max());
  EXPECT_EQ(timers().next_stretch, Instant::max());
  EXPECT_TRUE(run_for(10s).empty());
}

// Working hours Monday to Friday 09:00-18:00 on the fixture's Wednesday.
TEST_F(ReminderTest, OutsideWorkingHoursTheRemindersRestAndStartInFullWhenTheyBegin) {
  edit([](Settings& s) { s.schedule.enabled = true; });
  // Setting the time of day does not move clock_.now(), so elapsed time keeps counting from
  // start_: the two-hour run ends at 7200 s, and the first pass after the change to 09:00 is at
  // 7201 s.
  clock_.set_time_of_day(7, 0);
  EXPECT_EQ(run_for(2h), std::vector<Fired>{});
  // The first pass at 09:00 starts both countdowns in full instead of firing what fell due.
  clock_.set_time_of_day(9, 0);
  EXPECT_EQ(run_for(1h), (std::vector<Fired>{{7201s + 45min, "stretch"}}));
  // Water is due at 10801 s, one second beyond the end of the one-hour run at 10800 s, hence a run
  // of its own.
  EXPECT_EQ(run_for(1s), (std::vector<Fired>{{7201s + 60min, "water"}}));
  // 18:00 ends the day; a Saturday has no working hours at all.
  clock_.set_time_of_day(18, 0);
  EXPECT_EQ(run_for(3h), std::vector<Fired>{});
  clock_.set_date(2025, 1, 11);
  clock_.set_time_of_day(12, 0);
  EXPECT_EQ(run_for(3h), std::vector<Fired>{});
  // Switched off, the schedule no longer holds anything back.
  edit([](Settings& s) { s.schedule.enabled = false; });
  // This single pass emits nothing because leaving the rest period restarts both countdowns, here
  // as at 09:00. The instant taken after it is therefore the base for the next stretch.
  EXPECT_EQ(run_for(1s), std::vector<Fired>{});
  const auto at = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start_);
  // The run ends exactly on the stretch due instant and stops 15 minutes short of water.
  EXPECT_EQ(run_for(45min), (std::vector<Fired>{{at + 45min, "stretch"}}));
}

}  // namespace
