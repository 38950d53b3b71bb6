// The three background loops and the commands at the same time. Also built with ThreadSanitizer
// as core_tsan_test (tests/tsan), where any data race fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "features/app_state.h"
#include "core/json_store.h"
#include "app/threads.h"
#include "support/fake_foreground.h"
#include "support/fake_presence.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::AppState;
using tovika::Json;
using tovika::Phase;
using tovika::PomodoroState;
using tovika::Settings;
using tovika::platform::ForegroundApp;
using tovika::testing::FakeClock;
using tovika::testing::FakeForegroundQuery;
using tovika::testing::FakePresenceQuery;
using tovika::testing::TempDir;

Settings quick_settings() {
  Settings s;
  s.pomodoro.work_minutes = 1;
  s.pomodoro.break_minutes = 1;
  s.reminder.water_interval = 1;
  s.reminder.stretch_interval = 2;
  s.slacking.blacklist = {"bilibili"};
  return s;
}

// A host whose every event is answered, from another thread, by commands that take each lock of
// AppState, the way a page's listener would. If the emitter still held one of those locks, the
// commands could not finish: that is recorded as a failure instead of hanging the test.
class ListeningHost final : public tovika::Host {
 public:
  ListeningHost(AppState& state, tovika::JsonStores& stores, const tovika::Clock& clock)
      : state_(state), stores_(stores), clock_(clock) {}

  void emit(std::string_view event, const Json&, std::optional<std::string> target) override {
    {
      std::lock_guard l(m_);
      ++counts[std::string(event)];
      if (event != "settings-changed" && target != std::optional<std::string>("main")) ++wrong_target;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([this, done] {
      (void)tovika::get_pomodoro_state(state_);
      (void)tovika::get_settings(state_);
      (void)tovika::get_stats(state_, stores_, clock_);
      tovika::snooze_reminder(state_, clock_, "none", 1);
      (void)state_.slacking.read();
      (void)tovika::get_attention(state_);
      done->set_value();
    }).detach();
    if (finished.wait_for(5s) != std::future_status::ready) blocked.fetch_add(1);
  }
  void reveal_window(std::string_view) override {}
  void set_pet_click_through(bool) override {}
  void exit(int) override {}
  tovika::Autostart& autostart() override { return autostart_; }

  int count(const std::string& event) {
    std::lock_guard l(m_);
    return counts[event];
  }

  std::atomic<int> blocked{0};
  int wrong_target = 0;

 private:
  AppState& state_;
  tovika::JsonStores& stores_;
  const tovika::Clock& clock_;
  std::mutex m_;
  std::map<std::string, int> counts;
  tovika::testing::FakeAutostart autostart_;
};

class ConcurrencyTest : public ::testing::Test {
 protected:
  ConcurrencyTest()
      : state_(quick_settings(), tovika::default_stats(clock_),
               tovika::schedule_reminders(quick_settings(), clock_.now())),
        host_(state_, stores_, clock_) {}

  TempDir dir_;
  tovika::JsonStores stores_{dir_.path()};
  FakeClock clock_;
  AppState state_;
  ListeningHost host_;
};

// Each emitting path, one pass at a time: no event leaves while a lock is held.
TEST_F(ConcurrencyTest, EventsAreEmittedWithNoLockHeld) {
  FakeForegroundQuery query;
  query.set_front(ForegroundApp{"bilibili", "/opt/bilibili/bilibili"});
  tovika::start_pomodoro(state_, clock_);
  for (int i = 0; i < 200; ++i) {
    clock_.advance(1s);
    tovika::pomodoro_tick(state_, stores_, host_, clock_);
    tovika::reminder_tick(state_, stores_, host_, clock_);
    tovika::slacking_tick(state_, stores_, host_, clock_, query);
  }
  ASSERT_TRUE(tovika::set_settings(state_, stores_, host_, clock_, tovika::get_settings(state_)).ok());
  for (const char* e :
       {"pomodoro-tick", "pomodoro-finished", "reminder-fired", "slacking-detected", "settings-changed"}) {
    EXPECT_GT(host_.count(e), 0) << e;
  }
  EXPECT_EQ(host_.blocked.load(), 0);
  EXPECT_EQ(host_.wrong_target, 0);
}

// The real loops with short periods, a clock racing ahead, and commands from two threads.
TEST_F(ConcurrencyTest, LoopsAndCommandsRunTogether) {
  auto query = std::make_shared<FakeForegroundQuery>();
  query->set_front(ForegroundApp{"bilibili", "/opt/bilibili/bilibili"});

  std::atomic<bool> stop{false};
  std::atomic<int> ended{0};
  tovika::BackgroundLoops loops;
  loops.reminder_period = 200us;
  loops.pomodoro_period = 200us;
  loops.slacking_period = 400us;
  // The detector's query is made on its own thread; this one hands out the shared fake.
  struct Forward final : tovika::platform::ForegroundQuery {
    explicit Forward(std::shared_ptr<FakeForegroundQuery> q) : q(std::move(q)) {}
    std::optional<ForegroundApp> query() override { return q->query(); }
    std::shared_ptr<FakeForegroundQuery> q;
  };
  loops.make_query = [query] { return std::make_unique<Forward>(query); };
  // The presence of the real desk (its idle time) must not pause the reminders here; the fake
  // goes away and comes back as the preference thread says.
  auto presence = std::make_shared<FakePresenceQuery>(clock_);
  struct ForwardPresence final : tovika::platform::PresenceQuery {
    explicit ForwardPresence(std::shared_ptr<FakePresenceQuery> p) : p(std::move(p)) {}
    tovika::platform::PresenceSample sample() override { return p->sample(); }
    bool has_idle_counter() const override { return true; }
    bool has_lock_signal() const override { return true; }
    std::shared_ptr<FakePresenceQuery> p;
  };
  loops.make_presence = [presence] { return std::make_unique<ForwardPresence>(presence); };
  loops.stop = &stop;
  loops.ended = &ended;
  tovika::start_background_loops(state_, stores_, host_, clock_, loops);

  std::atomic<bool> done{false};
  std::atomic<std::uint32_t> checkins{0};
  std::thread time_runner([&] {
    while (!done) {
      clock_.advance(3s);
      std::this_thread::sleep_for(100us);
    }
  });
  std::thread pomodoro_pages([&] {
    for (int i = 0; !done; ++i) {
      if (i % 50 == 0) tovika::start_pomodoro(state_, clock_);
      if (i % 173 == 0) tovika::stop_pomodoro(state_);
      const Json p = tovika::get_pomodoro_state(state_);
      const bool running = p.at("running").get<bool>();
      if ((p.at("phase") == "idle") == running) ADD_FAILURE() << p.dump();
      std::this_thread::sleep_for(100us);
    }
  });
  std::thread preference_pages([&] {
    for (int i = 0; !done; ++i) {
      switch (i % 5) {
        case 0:
          tovika::snooze_reminder(state_, clock_, i % 2 ? "water" : "stretch", static_cast<std::uint64_t>(i % 3));
          break;
        case 1: {
          Settings s = quick_settings();
          s.slacking.enabled = i % 4 != 1;
          (void)tovika::set_settings(state_, stores_, host_, clock_, tovika::settings_to_json(s));
          break;
        }
        case 2:
          tovika::checkin_water(state_, stores_, clock_);
          checkins.fetch_add(1);
          break;
        case 3:
          (void)tovika::get_stats(state_, stores_, clock_);
          break;
        default:
          query->set_front(i % 3 ? ForegroundApp{"bilibili", "/b"} : ForegroundApp{"Bilibili Live", "/c"});
          query->fullscreen = i % 7 == 4;
          presence->locked = i % 11 == 4;
          presence->input();
      }
      std::this_thread::sleep_for(200us);
    }
  });

  std::this_thread::sleep_for(1s);
  done = true;
  time_runner.join();
  pomodoro_pages.join();
  preference_pages.join();
  stop = true;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (ended.load() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(ended.load(), 3) << "a loop did not end";

  for (const char* e : {"pomodoro-tick", "pomodoro-finished", "reminder-fired", "slacking-detected", "settings-changed",
                        "attention-changed"}) {
    EXPECT_GT(host_.count(e), 0) << e;
  }
  EXPECT_EQ(host_.blocked.load(), 0);
  EXPECT_EQ(host_.wrong_target, 0);
  const PomodoroState p = state_.pomodoro.read();
  EXPECT_EQ(p.phase == Phase::Idle, !p.running);
  EXPECT_EQ(p.running, p.ends_at.has_value());
  // Every alert shown was counted (an alert held during full-screen or a lock and replaced by a
  // later bubble is counted but never shown), and every check-in exactly once (the date never
  // changed).
  const tovika::StatsData stats = state_.stats.read();
  EXPECT_GE(stats.today.slacking_hits, static_cast<std::uint32_t>(host_.count("slacking-detected")));
  EXPECT_EQ(stats.today.water_checkins, checkins.load());
}

}  // namespace
