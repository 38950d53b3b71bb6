// Pausing the reminders on a fake clock: each length, resume, a restart, a day change, and what
// the pause holds back (reminders, slacking alerts, the pomodoro's end until tomorrow).
#include "features/pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/json_store.h"
#include "features/app_state.h"
#include "features/pomodoro.h"
#include "features/reminder.h"
#include "features/slacking.h"
#include "support/core_fixture.h"
#include "support/fake_foreground.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::Json;
using tovika::JsonStores;
using tovika::PauseLength;
using tovika::PauseState;
using tovika::Settings;
using tovika::testing::FakeClock;

// The tests move a fake clock by hand, run the pause commands or single ticks, and read the
// outcome from the events the fake host collected, the answers returned and pause.json. State,
// stores, host and clock are shared by all steps of a test. Taking events empties the host's list,
// so a test clears it after a command when only later events should count. Times here are exact: a
// pause holds up to its last second and is over at its end.
class PauseTest : public tovika::testing::CoreTest {
 protected:
  // Arguments for the base class are evaluated before clock_ exists, so a second FakeClock
  // supplies the start time. The schedule fits clock_ only while new fake clocks begin at the same
  // instant.
  PauseTest() : CoreTest(tovika::schedule_reminders(Settings{}, FakeClock().now())) {}

  Json pause(PauseLength length) { return tovika::pause_reminders(state_, stores_, host_, clock_, length); }
  Json resume() { return tovika::resume_reminders(state_, stores_, host_, clock_); }
  bool paused() { return tovika::get_pause(state_, clock_).at("paused").get<bool>(); }
  // One scheduler pass a second for `span`; the events it sent, by name.
  std::vector<std::string> run_for(std::chrono::seconds span) {
    std::vector<std::string> out;
    for (auto t = 0s; t < span; t += 1s) {
      // The clock moves before the tick, so the first pass is one second after the call and the
      // last exactly at `span`. run_for(1h - 1s) therefore makes 3599 passes.
      clock_.advance(1s);
      tovika::reminder_tick(state_, stores_, host_, clock_);
      for (const auto& e : host_.take_events()) {
        // Fired reminders are listed by their kind, such as "water", and other events by their own
        // name, so one list shows the order of both.
        out.push_back(e.event == "reminder-fired" ? e.payload.at("kind").get<std::string>() : e.event);
      }
    }
    return out;
  }
  std::string pause_file() {
    std::ifstream in(dir_.path() / "pause.json");
    // A missing file reads as an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(PauseTest, EachLengthEndsWhereItShould) {
  struct Case {
    PauseLength length;
    std::chrono::seconds still_paused;  // after this long it still holds
    std::chrono::seconds ended;         // after this long it has ended
  };
  const Case cases[] = {
      {PauseLength::HalfHour, 30min - 1s, 30min},
      {PauseLength::Hour, 1h - 1s, 1h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.length));
    FakeClock clock;
    const PauseState p = tovika::make_pause(c.length, clock);
    EXPECT_TRUE(tovika::pause_holds(p, clock));
    clock.advance(c.still_paused);
    EXPECT_TRUE(tovika::pause_holds(p, clock));
    // Only the difference is added, so the total is exactly `ended`: for half an hour, 1799
    // seconds and then 1 more.
    clock.advance(c.ended - c.still_paused);
    EXPECT_FALSE(tovika::pause_holds(p, clock));
  }

  // Until tomorrow: any hour of today, including the last minute, then not from midnight on.
  FakeClock clock;
  clock.set_time_of_day(0, 5);
  const PauseState p = tovika::make_pause(PauseLength::UntilTomorrow, clock);
  // The pause outlasts 20 hours because it is tied to the date, not to a length.
  clock.advance(20h);
  clock.set_time_of_day(23, 59);
  EXPECT_TRUE(tovika::pause_holds(p, clock));
  // The fake clock starts on 2025-01-08, so this is the next day.
  clock.set_date(2025, 1, 9);
  clock.set_time_of_day(0, 0);
  EXPECT_FALSE(tovika::pause_holds(p, clock));
}

TEST_F(PauseTest, LengthNames) {
  EXPECT_EQ(tovika::pause_length_from("30m"), PauseLength::HalfHour);
  EXPECT_EQ(tovika::pause_length_from("1h"), PauseLength::Hour);
  EXPECT_EQ(tovika::pause_length_from("tomorrow"), PauseLength::UntilTomorrow);
  // Names must match exactly: other case, a missing unit, an unlisted length or a trailing space
  // gives no length instead of a near guess.
  for (const char* bad : {"", "30", "1H", "2h", "Tomorrow", "tomorrow "}) {
    EXPECT_EQ(tovika::pause_length_from(bad), std::nullopt) << bad;
  }
}

TEST_F(PauseTest, CommandsAnswerStoreAndTellEveryWindow) {
  // The clock stands still in this test, so half an hour must end at exactly t0 + 1800.
  const std::int64_t t0 = clock_.unix_now();
  EXPECT_EQ(pause(PauseLength::HalfHour).dump(),
            R"({"paused":true,"until":)" + std::to_string(t0 + 1800) + R"(,"until_tomorrow":false})");
  auto events = host_.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "pause-changed");
  // No target means the event goes to every window, not just the one that asked.
  EXPECT_EQ(events[0].target, std::nullopt);
  EXPECT_EQ(events[0].payload.at("until"), Json(t0 + 1800));
  EXPECT_NE(pause_file().find(std::to_string(t0 + 1800)), std::string::npos);

  // A new choice replaces the pause; until tomorrow has no end on the clock to show.
  EXPECT_EQ(pause(PauseLength::UntilTomorrow).dump(), R"({"paused":true,"until":null,"until_tomorrow":true})");
  EXPECT_NE(pause_file().find("2025-01-09"), std::string::npos);
  // The event of the second pause is dropped here, so the count below covers the resume alone.
  host_.take_events();

  EXPECT_EQ(resume().dump(), R"({"paused":false,"until":null,"until_tomorrow":false})");
  events = host_.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.at("paused"), Json(false));
  EXPECT_FALSE(paused());
  // Resuming when nothing is paused is harmless.
  EXPECT_FALSE(resume().at("paused").get<bool>());
}

TEST_F(PauseTest, RemindersDueDuringThePauseComeOnceItEndsAndNotBefore) {
  // Defaults: stretch after 45 min, water after 60 min.
  run_for(40min);
  // The pause covers minutes 40 to 100, so both stretch at 45 and water at 60 fall due inside it.
  pause(PauseLength::Hour);
  host_.take_events();
  EXPECT_EQ(run_for(1h - 1s), std::vector<std::string>{});
  // The pass that finds the end says so, then both reminders due meanwhile come, water first.
  EXPECT_EQ(run_for(1s), (std::vector<std::string>{"pause-changed", "water", "stretch"}));
  EXPECT_FALSE(paused());
  // Counted from their showing, as any reminder.
  EXPECT_EQ(run_for(45min - 1s), std::vector<std::string>{});
  // Water counts 60 minutes from its showing, so only stretch comes at 45.
  EXPECT_EQ(run_for(1s), std::vector<std::string>{"stretch"});
}

TEST_F(PauseTest, ResumeLetsTheHeldReminderComeAtTheNextPass) {
  // Stretch came at 45 min; water is due at 60 min, inside the pause.
  run_for(50min);
  // This pause would last until minute 80. The 15 minutes below reach minute 65, past water's time
  // but before stretch is due again at 90.
  pause(PauseLength::HalfHour);
  host_.take_events();
  EXPECT_EQ(run_for(15min), std::vector<std::string>{});
  resume();
  host_.take_events();
  EXPECT_EQ(run_for(1s), std::vector<std::string>{"water"});
}

TEST_F(PauseTest, APauseOverMidnightAndUntilTomorrowAtMidnight) {
  clock_.set_time_of_day(23, 30);
  pause(PauseLength::Hour);
  clock_.set_date(2025, 1, 9);  // the day changes; the hour goes on
  clock_.set_time_of_day(0, 10);
  // Only the advances use up the hour: 40 minutes leave it holding, and 20 more end it. Setting
  // the date and time of day does not.
  clock_.advance(40min);
  EXPECT_TRUE(paused());
  clock_.advance(20min);
  // No tick has run here, so get_pause has to judge the end by the clock itself.
  EXPECT_FALSE(paused());

  clock_.set_time_of_day(8, 0);
  pause(PauseLength::UntilTomorrow);
  clock_.advance(15h);
  clock_.set_time_of_day(23, 0);
  EXPECT_TRUE(paused());
  host_.take_events();
  clock_.set_date(2025, 1, 10);
  clock_.set_time_of_day(0, 0);
  // The tick returns whether a pause still holds. The one that finds it over also announces that
  // and clears the file.
  EXPECT_FALSE(tovika::pause_tick(state_, stores_, host_, clock_));
  const auto events = host_.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "pause-changed");
  EXPECT_EQ(events[0].payload.at("paused"), Json(false));
  // "until" is also the start of "until_date", so this one search shows that neither kind of end
  // is left stored.
  EXPECT_EQ(pause_file().find("until"), std::string::npos);
}

TEST_F(PauseTest, APauseOutlivesARestartUntilItsEnd) {
  pause(PauseLength::HalfHour);
  clock_.advance(10min);
  {
    // Fresh stores on the same folder stand in for a restart: they read pause.json from disk,
    // where stores_ would answer from its cache.
    JsonStores fresh(dir_.path());
    const auto restarted = tovika::build_app_state(fresh, clock_);
    EXPECT_TRUE(tovika::get_pause(*restarted, clock_).at("paused").get<bool>());
    // The restarted app keeps the original end and does not begin a new half hour.
    EXPECT_EQ(tovika::get_pause(*restarted, clock_).at("until"), tovika::get_pause(state_, clock_).at("until"));
  }
  clock_.advance(20min);
  {
    JsonStores fresh(dir_.path());
    const auto restarted = tovika::build_app_state(fresh, clock_);
    EXPECT_FALSE(tovika::get_pause(*restarted, clock_).at("paused").get<bool>());
  }

  pause(PauseLength::UntilTomorrow);
  {
    JsonStores fresh(dir_.path());
    EXPECT_TRUE(tovika::load_pause(fresh, clock_).until_date.has_value());
  }
  clock_.set_date(2025, 1, 9);
  {
    JsonStores fresh(dir_.path());
    // The file still names 2025-01-09. Once that day is today the pause is over, and loading gives
    // none.
    EXPECT_EQ(tovika::load_pause(fresh, clock_), PauseState{});
  }
}

TEST_F(PauseTest, AStoredPauseThatCannotBeReadIsNoPauseAndOneTooLongIsCut) {
  const std::int64_t now = clock_.unix_now();
  struct Case {
    std::string text;
    PauseState want;
  };
  // An end must be a whole number, so 1.5e9 is refused, and a date must be zero-padded and exist.
  // Ends too far ahead are cut to the longest fresh pause: now + 86400 becomes now + 3600, and
  // 2031-05-01 becomes tomorrow, while now + 600 stays.
  const Case cases[] = {
      {"", {}},
      {"not json", {}},
      {R"({"pause":[]})", {}},
      {R"({"pause":{}})", {}},
      {R"({"pause":{"until":"soon"}})", {}},
      {R"({"pause":{"until":1.5e9}})", {}},
      {R"({"pause":{"until_date":"2025-1-9"}})", {}},
      {R"({"pause":{"until_date":"2025-02-30"}})", {}},
      {R"({"pause":{"until_date":"2025-01-08"}})", {}},  // today: it has ended
      {R"({"pause":{"until":)" + std::to_string(now - 1) + "}}", {}},
      {R"({"pause":{"until":)" + std::to_string(now + 600) + "}}", {now + 600, std::nullopt}},
      // The clock went back or the file was edited: no pause reaches past a fresh one.
      {R"({"pause":{"until":)" + std::to_string(now + 86400) + "}}", {now + 3600, std::nullopt}},
      {R"({"pause":{"until_date":"2025-01-09"}})", {std::nullopt, tovika::make_date(2025, 1, 9)}},
      {R"({"pause":{"until_date":"2031-05-01"}})", {std::nullopt, tovika::make_date(2025, 1, 9)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    tovika::testing::TempDir dir;
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // load_pause reads it.
    std::ofstream(dir.path() / "pause.json") << c.text;
    JsonStores stores(dir.path());
    EXPECT_EQ(tovika::load_pause(stores, clock_), c.want);
  }
}

TEST_F(PauseTest, SlackingIsNotWatchedWhilePaused) {
  tovika::testing::FakeForegroundQuery fg;
  fg.set_front(tovika::platform::ForegroundApp{"bilibili", "/usr/bin/bilibili"});
  pause(PauseLength::HalfHour);
  host_.take_events();
  tovika::slacking_tick(state_, stores_, host_, clock_, fg);
  EXPECT_TRUE(host_.take_events().empty());
  // Being held back also means not being counted, so a pause leaves today's statistics alone.
  EXPECT_EQ(state_.stats.read().today.slacking_hits, 0u);
  resume();
  host_.take_events();
  // The same app is still in front. The paused tick must not have marked it as already reported,
  // or this one would stay silent.
  tovika::slacking_tick(state_, stores_, host_, clock_, fg);
  const auto events = host_.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "slacking-detected");
}

TEST_F(PauseTest, APomodoroRunsOnAndItsEndIsQuietOnlyUntilTomorrow) {
  struct Case {
    PauseLength length;
    bool quiet;
  };
  // Both cases share one state, so each ends with a resume and a stopped pomodoro to give the next
  // a clean start.
  for (const Case c : {Case{PauseLength::Hour, false}, Case{PauseLength::UntilTomorrow, true}}) {
    SCOPED_TRACE(c.quiet);
    pause(c.length);
    tovika::start_pomodoro(state_, clock_);
    host_.take_events();
    // The hour's pause still holds after these 25 minutes, so the normal announcement in that case
    // is not due to the pause having ended.
    clock_.advance(25min);
    tovika::pomodoro_tick(state_, stores_, host_, clock_);
    const auto events = host_.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "pomodoro-finished");
    // Only the presence of "quiet" is checked: an ordinary finish must leave the member out, not
    // send it as false.
    EXPECT_EQ(events[0].payload.contains("quiet"), c.quiet);
    resume();
    tovika::stop_pomodoro(state_);
  }
  // A quiet finish counts like any other, so both rounds are in today's total.
  EXPECT_EQ(state_.stats.read().today.pomodoros, 2u);
}

}  // namespace
