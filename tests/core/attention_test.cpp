// Quiet during full-screen work and in calls, and paused while away, on a fake clock: the scheduler, the ticker
// and the detector run pass by pass as their threads would (one second apart; the detector every
// two seconds), while a script puts a full-screen window in front, lets the user leave and come
// back, locks the session, joins a call, starts a pomodoro or opens a blacklisted application.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_store.h"
#include "features/app_state.h"
#include "features/attention.h"
#include "features/pomodoro.h"
#include "features/reminder.h"
#include "features/slacking.h"
#include "features/stats.h"
#include "platform/log_file.h"
#include "support/core_fixture.h"
#include "support/fake_foreground.h"
#include "support/fake_presence.h"
#include "support/fakes.h"
#include "support/files.h"
#include "platform/call_signal.h"

namespace {

using namespace std::chrono_literals;
using tovika::Json;
using tovika::Settings;
using tovika::platform::ForegroundApp;
using tovika::testing::FakeClock;
using tovika::testing::FakeForegroundQuery;
using tovika::testing::FakePresenceQuery;
using tovika::testing::RecordingHost;
using tovika::testing::TempDir;

// Each act but one changes a fake input and leaves the passes to notice it; StartPomodoro calls
// into the program directly.
enum class Act { FullScreen, Windowed, Leave, Return, Lock, Unlock, StartPomodoro, Slack, CallStart, CallEnd };

// A microphone or camera in use by another program, as the test says; counts how often it is asked.
class FakeCallSignal final : public tovika::platform::CallSignal {
 public:
  // Counts the question before answering, so a test can tell how often the signal was read
  // whatever the answer was.
  bool in_call() override {
    ++asked;
    return on;
  }
  bool on = false;
  int asked = 0;
};

// `at` is compared for equality with the second just reached, and the clock moves before the first
// comparison. A step at 0, or one later than the run's end, therefore never acts. Steps that share
// a second act in list order.
struct Step {
  int at;  // seconds since the start
  Act act;
};

// Counts of the day's statistics at the end of a run.
struct Counted {
  std::uint32_t pomodoros = 0;
  std::uint32_t slacking_hits = 0;
  friend bool operator==(const Counted&, const Counted&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Counted.
void PrintTo(const Counted& c, std::ostream* os) {
  *os << "{pomodoros " << c.pomodoros << ", slacking " << c.slacking_hits << "}";
}

// One desk: the state with water every minute (stretch off), away after one idle minute, work and
// break of one minute each; the user types every second unless they have left.
class Desk : private tovika::testing::CoreParts {
 public:
  // The base class is built before the members, so clock_ is ready for presence_ and start_. The
  // case's own edit comes last and can override the values set here. The reminders are restarted
  // after the settings are in place, because their deadlines are worked out from the intervals:
  // with water at one minute the first one falls due at 60 s.
  explicit Desk(const std::function<void(Settings&)>& edit) : presence_(clock_), start_(clock_.now()) {
    state_.settings.with([&](Settings& s) {
      s.reminder.water_interval = 1;
      s.reminder.stretch_enabled = false;
      s.away.idle_minutes = 1;
      s.pomodoro.work_minutes = 1;
      s.pomodoro.break_minutes = 1;
      s.slacking.blacklist = {"bilibili"};
      // A case that passes `{}` gives an empty std::function, and calling that would throw.
      if (edit) edit(s);
    });
    tovika::restart_reminders(state_, clock_);
  }

  // Runs second by second up to `until`; a step at second t acts before that second's passes.
  // What reaches the pet window is listed as "t what", pomodoro ticks left out.
  std::vector<std::string> run(int until, const std::vector<Step>& steps) {
    std::vector<std::string> out;
    // The clock advances before the passes, so the last pass is made at `until` itself: run(130,
    // ...) covers the seconds 1 to 130.
    while (seconds() < until) {
      clock_.advance(1s);
      // Steps come before the passes, so a change made at an even second is already seen by the
      // detector in that second. One made at an odd second waits for the next even one.
      for (const Step& s : steps)
        if (s.at == seconds()) act(s.act);
      // Input is given before the detector looks, so a Return at 200 s ends the idle time within
      // that same second.
      if (typing_) presence_.input();
      tovika::reminder_tick(state_, stores_, host_, clock_);
      tovika::pomodoro_tick(state_, stores_, host_, clock_);
      // Attention is judged before slacking. When full-screen and the blacklisted application
      // arrive in the same second, the quiet state is known before the alert is raised, and its
      // bubble is held; the other order would let it through.
      if (seconds() % 2 == 0) {
        tovika::attention_tick(state_, host_, clock_, foreground_, presence_, &calls_);
        tovika::slacking_tick(state_, stores_, host_, clock_, foreground_);
      }
      // Events are taken after each second's passes, so the time written before them is the second
      // that produced them. Within a second they keep the order in which they were sent, which the
      // expected lists rely on: "100 attention -" stands before "100 reminder water".
      for (const auto& e : host_.take_events()) {
        EXPECT_EQ(e.target, std::optional<std::string>("main")) << e.event;
        if (e.event != "pomodoro-tick") out.push_back(std::to_string(seconds()) + " " + describe(e.event, e.payload));
      }
    }
    return out;
  }

  Counted counted() {
    const auto today = state_.stats.read().today;
    return {today.pomodoros, today.slacking_hits};
  }

  // The base is private, so tests reach the parts through these references. They change the same
  // objects the passes use, and a flag set before run() holds from its first pass.
  tovika::AppState& state() { return state_; }
  FakePresenceQuery& presence() { return presence_; }
  FakeForegroundQuery& foreground() { return foreground_; }
  RecordingHost& host() { return host_; }
  FakeClock& clock() { return clock_; }
  FakeCallSignal& calls() { return calls_; }

 private:
  // The clock moves in whole seconds only, so the cast loses nothing.
  int seconds() const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start_).count());
  }

  // There is no default branch, so a compiler that warns about unhandled enumerators points here
  // when an act is added.
  void act(Act a) {
    switch (a) {
      case Act::FullScreen:
        foreground_.fullscreen = true;
        break;
      case Act::Windowed:
        foreground_.fullscreen = false;
        break;
      case Act::Leave:
        // Leaving just stops the input. The idle time then grows with the clock, and away follows
        // once it reaches the limit.
        typing_ = false;
        break;
      case Act::Return:
        typing_ = true;
        break;
      case Act::Lock:
        // typing_ is left alone, so input goes on during a lock and the away state in such a case
        // comes from the lock, not from idle time.
        presence_.locked = true;
        break;
      case Act::Unlock:
        presence_.locked = false;
        break;
      case Act::StartPomodoro:
        // The phase begins at the step's own second: started at 1 s, one minute of work ends at 61
        // s and the break at 121 s.
        tovika::start_pomodoro(state_, clock_);
        break;
      case Act::Slack:
        // No act puts another application in front, so this one stays there for the rest of the
        // run and can raise a second alert.
        foreground_.set_front(ForegroundApp{"bilibili", "/opt/bilibili/bilibili"});
        break;
      case Act::CallStart:
        calls_.on = true;
        break;
      case Act::CallEnd:
        calls_.on = false;
        break;
    }
  }

  // An event not named here is listed under its own name, so an unexpected one still breaks the
  // comparison with the expected list. A payload without the expected key makes at() throw, which
  // fails the test as well.
  static std::string describe(const std::string& event, const Json& p) {
    if (event == "reminder-fired") return "reminder " + p.at("kind").get<std::string>();
    if (event == "pomodoro-finished") return "finished " + p.at("phase").get<std::string>();
    if (event == "slacking-detected") return "slacking " + p.at("app_name").get<std::string>();
    if (event == "attention-changed") {
      // The flags are joined in this fixed order whatever the payload's order. With away and
      // locked set the line reads "attention away,locked"; with none set it reads "attention -".
      std::string flags;
      for (const char* k : {"quiet", "away", "locked", "call"})
        if (p.at(k).get<bool>()) flags += std::string(flags.empty() ? "" : ",") + k;
      return "attention " + (flags.empty() ? std::string("-") : flags);
    }
    return event;
  }

  FakeForegroundQuery foreground_;
  FakePresenceQuery presence_;
  FakeCallSignal calls_;
  tovika::Instant start_;
  bool typing_ = true;
};

// `counted` defaults to zeros, so a case that leaves it out also asserts that no pomodoro and no
// slacking hit was counted.
struct Case {
  const char* name;
  std::function<void(Settings&)> settings;
  int until;
  std::vector<Step> steps;
  std::vector<std::string> shown;
  Counted counted{};
};

// Each case gets a new Desk, so held notices, countdowns and counts do not carry over to the next
// one.
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk(c.settings);
    EXPECT_EQ(desk.run(c.until, c.steps), c.shown);
    EXPECT_EQ(desk.counted(), c.counted);
  }
}

// ---- full-screen ------------------------------------------------------------------------------

TEST(QuietWhileFullScreen, RemindersAreHeldAndTheLatestIsShownOnceAfter) {
  // In the first case water falls due at 60 s, while full-screen has lasted since 30 s, so it is
  // held and shown at 100 s. The next one comes at 120 s and not at 160 s, because the countdown
  // went on from the missed deadline, not from the moment of showing.
  run_cases({
      {"a reminder due meanwhile appears when full-screen ends; the countdown keeps its beat",
       {},
       130,
       {{30, Act::FullScreen}, {100, Act::Windowed}},
       {"30 attention quiet", "100 attention -", "100 reminder water", "120 reminder water"}},
      {"several held: only the most recent is shown, once",
       [](Settings& s) {
         // Water falls due at 60 s and 120 s and stretch at 120 s. Both are due in the same second
         // there, and stretch is the one expected to remain when full-screen ends at 150 s.
         s.reminder.stretch_enabled = true;
         s.reminder.stretch_interval = 2;
       },
       170,
       {{10, Act::FullScreen}, {150, Act::Windowed}},
       {"10 attention quiet", "150 attention -", "150 reminder stretch"}},
      {"nothing due meanwhile: nothing shown after",
       {},
       50,
       {{10, Act::FullScreen}, {40, Act::Windowed}},
       {"10 attention quiet", "40 attention -"}},
      {"quiet switched off: full-screen changes nothing",
       [](Settings& s) { s.quiet_fullscreen = false; },
       70,
       {{10, Act::FullScreen}},
       {"60 reminder water"}},
  });
}

TEST(QuietWhileFullScreen, PomodoroKeepsTimeAndCountsItsPhases) {
  // Work runs from 1 s to 61 s and the break to 121 s. Released at 190 s, the break's end has
  // replaced the work's end. Released at 70 s, only the work's end is waiting, and that run stops
  // at 100 s, before the break is over.
  run_cases({
      {"work and break end during full-screen: one pomodoro counted, the last end shown after",
       [](Settings& s) { s.reminder.water_enabled = false; },
       200,
       {{1, Act::StartPomodoro}, {10, Act::FullScreen}, {190, Act::Windowed}},
       {"10 attention quiet", "190 attention -", "190 finished break"},
       Counted{1, 0}},
      {"the work end alone is shown after full-screen, during the break",
       [](Settings& s) { s.reminder.water_enabled = false; },
       100,
       {{1, Act::StartPomodoro}, {10, Act::FullScreen}, {70, Act::Windowed}},
       {"10 attention quiet", "70 attention -", "70 finished work"},
       Counted{1, 0}},
  });
}

TEST(QuietWhileFullScreen, SlackingIsCountedAndItsBubbleWaits) {
  // The hits are counted when the alerts are raised, not when a bubble is shown, so the count
  // reaches 2 although a single bubble appears at 400 s.
  run_cases({
      {"two alerts five minutes apart in full-screen: both counted, one bubble after",
       [](Settings& s) { s.reminder.water_enabled = false; },
       420,
       {{2, Act::FullScreen}, {2, Act::Slack}, {400, Act::Windowed}},
       {"2 attention quiet", "400 attention -", "400 slacking bilibili"},
       Counted{0, 2}},
  });
}

// ---- away -------------------------------------------------------------------------------------

TEST(PausedWhileAway, CountdownsStopAndRestartInFullOnReturn) {
  // Leaving at 10 s makes 9 s the last input, so a minute of idle time is complete at 69 s and the
  // detector sees it on its next pass, at 70 s. On the return at 200 s the two-minute countdown
  // starts afresh and ends at 320 s. The lock needs no idle time: away from 30 s to 90 s, then
  // water at 90 + 120 = 210 s.
  run_cases({
      {"idle for a minute: away; the water due at 120 s does not fire; back at 200 s it is due a "
       "full minute later",
       [](Settings& s) { s.reminder.water_interval = 2; },
       330,
       {{10, Act::Leave}, {200, Act::Return}},
       {"70 attention away", "200 attention -", "320 reminder water"}},
      {"locked at once, unlocked later: away for the lock's whole span",
       [](Settings& s) { s.reminder.water_interval = 2; },
       220,
       {{30, Act::Lock}, {90, Act::Unlock}},
       {"30 attention away,locked", "90 attention -", "210 reminder water"}},
      {"pausing switched off: idle time changes nothing, the lock still reaches the page",
       [](Settings& s) { s.away.enabled = false; },
       130,
       {{10, Act::Leave}, {20, Act::Lock}, {40, Act::Unlock}},
       {"20 attention locked", "40 attention -", "60 reminder water", "120 reminder water"}},
      {"a longer idle setting: not yet away after one minute",
       [](Settings& s) {
         // The run ends at 130 s, short of the 180 s of idle time needed, so the countdown is
         // never paused.
         s.away.idle_minutes = 3;
         s.reminder.water_interval = 2;
       },
       130,
       {{1, Act::Leave}},
       {"120 reminder water"}},
  });
}

TEST(PausedWhileAway, PomodoroRunsOnAndItsEndWaitsForTheReturn) {
  // The user counts as away from 60 s and the work ends at 61 s, so the end falls just inside the
  // absence. It is counted then and shown at 90 s.
  run_cases({
      {"work ends while away: counted at once, shown on return",
       [](Settings& s) { s.reminder.water_enabled = false; },
       100,
       {{1, Act::StartPomodoro}, {1, Act::Leave}, {90, Act::Return}},
       {"60 attention away", "90 attention -", "90 finished work"},
       Counted{1, 0}},
  });
}

TEST(PausedWhileAway, FullScreenAndAwayTogetherReleaseOnlyWhenBothEnd) {
  // Water due at 60 s is held by full-screen, and the lock at 70 s keeps it held after the window
  // leaves at 80 s. The unlock at 100 s shows it and restarts the countdown, so the next is due at
  // 160 s. A "120 reminder water" in this list would mean that the restart was lost.
  run_cases({
      {"a reminder held in full-screen waits through a lock that follows",
       [](Settings& s) { s.reminder.water_interval = 1; },
       130,
       {{10, Act::FullScreen}, {70, Act::Lock}, {80, Act::Windowed}, {100, Act::Unlock}},
       {"10 attention quiet", "70 attention quiet,away,locked", "80 attention away,locked", "100 attention -",
        "100 reminder water"}},
  });
}

// ---- calls ------------------------------------------------------------------------------------

TEST(QuietInCalls, BubblesWaitForTheCallToEndAndTheLatestIsShownOnce) {
  // A call holds notices but, unlike an absence, does not restart the countdown: water is shown at
  // 100 s or 110 s and again on its old beat at 120 s. In the second case the work's end at 61 s
  // is replaced by the alert at 70 s.
  run_cases({
      {"a reminder due during a call appears when it ends; the pet stays (no full-screen quiet)",
       {},
       130,
       {{30, Act::CallStart}, {100, Act::CallEnd}},
       {"30 attention call", "100 attention -", "100 reminder water", "120 reminder water"}},
      {"a pomodoro's end and a slacking alert during a call: both counted, the latest shown after",
       [](Settings& s) { s.reminder.water_enabled = false; },
       100,
       {{1, Act::StartPomodoro}, {2, Act::CallStart}, {70, Act::Slack}, {90, Act::CallEnd}},
       {"2 attention call", "90 attention -", "90 slacking bilibili"},
       Counted{1, 1}},
      {"quiet in calls switched off: a call changes nothing",
       [](Settings& s) { s.quiet_in_calls = false; },
       70,
       {{10, Act::CallStart}},
       {"60 reminder water"}},
      {"a call inside full-screen: released only when both have ended",
       {},
       130,
       {{10, Act::FullScreen}, {20, Act::CallStart}, {80, Act::Windowed}, {110, Act::CallEnd}},
       {"10 attention quiet", "20 attention quiet,call", "80 attention call", "110 attention -", "110 reminder water",
        "120 reminder water"}},
  });
}

TEST(QuietInCalls, TheSignalIsReadOnEveryPassEvenWhenUnwanted) {
  // It delivers its notices when asked, so it is asked whatever the setting says.
  Desk desk([](Settings& s) { s.quiet_in_calls = false; });
  // The detector passes at 2, 4, 6, 8 and 10 s, hence five questions.
  desk.run(10, {});
  EXPECT_EQ(desk.calls().asked, 5);
}

// ---- the system's facilities --------------------------------------------------------------------

TEST(PresenceFacilities, WithoutIdleCounterOrLockSignalNeverAwayAndOneWarning) {
  TempDir logs;
  // The log is opened before the run so that the warning written during the passes lands in it.
  tovika::platform::open_process_log(logs.path() / "tovika.log");
  Desk desk([](Settings& s) { s.reminder.water_interval = 2; });
  desk.presence().idle_counter = false;
  desk.presence().lock_signal = false;
  // With either facility the user would be away from 60 s and no water would come. Here both
  // deadlines are kept.
  EXPECT_EQ(desk.run(250, {{1, Act::Leave}}), (std::vector<std::string>{"120 reminder water", "240 reminder water"}));
  const std::string log = tovika::testing::read_file(logs.path() / "tovika.log");
  std::size_t warnings = 0;
  for (std::size_t at = log.find("[WARN]"); at != std::string::npos; at = log.find("[WARN]", at + 1)) ++warnings;
  // The detector passes 125 times in this run, so a single warning shows that it is not repeated
  // on each pass.
  EXPECT_EQ(warnings, 1u) << log;
  EXPECT_NE(log.find("no idle counter and no session lock signal"), std::string::npos) << log;
}

TEST(PresenceFacilities, GetAttentionAnswersWhatThePageFollows) {
  Desk desk({});
  // The whole text is compared, so the order of the keys counts too. This first answer is given
  // before any pass has run.
  EXPECT_EQ(tovika::get_attention(desk.state()).dump(), R"({"quiet":false,"away":false,"locked":false,"call":false})");
  // The steps act at 1 s and are first seen by the pass at 2 s.
  desk.run(4, {{1, Act::FullScreen}, {1, Act::Lock}, {1, Act::CallStart}});
  EXPECT_EQ(tovika::get_attention(desk.state()).dump(), R"({"quiet":true,"away":true,"locked":true,"call":true})");
}

}  // namespace
