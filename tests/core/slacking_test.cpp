// The slacking detector driven pass by pass with a fake foreground application and clock.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "features/app_state.h"
#include "core/json_store.h"
#include "support/fake_foreground.h"
#include "support/core_fixture.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::AppState;
using tovika::Instant;
using tovika::Json;
using tovika::Settings;
using tovika::platform::ForegroundApp;
using tovika::testing::FakeClock;
using tovika::testing::FakeForegroundQuery;
using tovika::testing::RecordingHost;
using tovika::testing::TempDir;

// Fixture for driving the detector by hand. Nothing runs in the background: a test sets the
// settings and the front application, moves the clock, and calls tick() for each pass, then looks
// at the host's events, the counters and the stored alert instants.
class SlackingTest : public tovika::testing::CoreTest {
 protected:
  // Changes the live settings in place and leaves the other fields and the stored cool-downs
  // alone, so a test can call it again between two passes to imitate the user switching the
  // detector off and on.
  void set_slacking(bool enabled, std::vector<std::string> blacklist, std::string text = "back to work") {
    state_.settings.with([&](Settings& s) {
      s.slacking.enabled = enabled;
      s.slacking.blacklist = std::move(blacklist);
      s.slacking.text = std::move(text);
    });
  }
  // The fake keeps giving this answer on later passes until it is set again.
  void front(std::string name, std::string path) { query_.set_front(ForegroundApp{std::move(name), std::move(path)}); }
  // Runs one pass at the clock's present instant. It does not move the clock, so two calls in a
  // row happen at the same moment.
  void tick() { tovika::slacking_tick(state_, stores_, host_, clock_, query_); }
  std::uint32_t hits() { return state_.stats.read().today.slacking_hits; }

  // Names of the applications alerted on while passes run 2 s apart for `span`, with the
  // seconds since the first pass at which each alert came.
  std::vector<std::pair<std::string, long>> alerts_over(std::chrono::seconds span,
                                                        const std::function<void(int)>& before_pass = {}) {
    // The loop includes both ends of the span: 11 minutes gives passes at 0, 2, 4 and so on up to
    // 660 s, 331 in total. On return the clock stands 2 s past the last pass.
    std::vector<std::pair<std::string, long>> out;
    const Instant begin = clock_.now();
    for (int pass = 0; clock_.now() - begin <= span; ++pass) {
      // The hook runs ahead of the pass, so an application it puts in front is the one that same
      // pass sees.
      if (before_pass) before_pass(pass);
      tick();
      // Taking the events after every pass empties the recorder, which ties each alert to the pass
      // that raised it. The seconds have to be computed before the clock advances, or each alert
      // would be reported 2 s late.
      for (const auto& e : host_.take_events()) {
        out.emplace_back(
            e.payload.at("app_name").get<std::string>(),
            static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - begin).count()));
      }
      clock_.advance(2s);
    }
    return out;
  }

  FakeForegroundQuery query_;
};

// No query at all while switched off or with nothing to look for.
struct NoQueryCase {
  // Becomes part of the generated test's name, so it must be unique in the suite and made of
  // letters and digits.
  const char* name;
  bool enabled;
  std::vector<std::string> blacklist;
};

// googletest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const NoQueryCase& c, std::ostream* os) { *os << c.name; }

// The base already brings in ::testing::Test, so the parameter comes through WithParamInterface.
// TestWithParam would add a second Test base and make the class ambiguous.
class SlackingNoQueryTest : public SlackingTest, public ::testing::WithParamInterface<NoQueryCase> {};

TEST_P(SlackingNoQueryTest, DoesNotAskForTheForegroundWindow) {
  const NoQueryCase c = GetParam();
  set_slacking(c.enabled, c.blacklist);
  // This application would match the blacklist of the first case, so there the switch alone keeps
  // the detector quiet.
  front("bilibili", "/opt/bilibili/bilibili");
  tick();
  // Counting the queries is the sharper check: a detector that asked and then threw the answer
  // away would also leave no events and no hits.
  EXPECT_EQ(query_.calls.load(), 0);
  EXPECT_TRUE(host_.take_events().empty());
  EXPECT_EQ(hits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, SlackingNoQueryTest,
                         ::testing::Values(NoQueryCase{"Disabled", false, {"bilibili"}},
                                           NoQueryCase{"EmptyBlacklist", true, {}},
                                           NoQueryCase{"DisabledAndEmpty", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SlackingTest, NothingInFrontDoesNothing) {
  set_slacking(true, {"bilibili"});
  query_.set_front(std::nullopt);
  tick();
  // One call shows that the pass got as far as asking, so the silence comes from the empty answer
  // and not from the settings.
  EXPECT_EQ(query_.calls.load(), 1);
  EXPECT_TRUE(host_.take_events().empty());
  EXPECT_TRUE(state_.slacking.read().empty());
}

// Matching: trimmed, lower-cased (full Unicode mapping) entries against the lower-cased name,
// then the lower-cased path.
struct MatchCase {
  const char* name;
  std::vector<std::string> blacklist;
  std::string app_name, app_path;
  bool match;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class SlackingMatchTest : public SlackingTest, public ::testing::WithParamInterface<MatchCase> {};

// Each case is a single pass on a fresh fixture, so no earlier cool-down can hide a match.
TEST_P(SlackingMatchTest, MatchesByNameOrPath) {
  const MatchCase c = GetParam();
  set_slacking(true, c.blacklist, "摸鱼");
  front(c.app_name, c.app_path);
  tick();
  const auto ev = host_.take_events();
  if (!c.match) {
    EXPECT_TRUE(ev.empty());
    EXPECT_EQ(hits(), 0u);
    // A pass without a match must leave no instant behind, or the application would start its
    // cool-down without having been alerted on.
    EXPECT_TRUE(state_.slacking.read().empty());
    return;
  }
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].event, "slacking-detected");
  EXPECT_EQ(ev[0].target, std::optional<std::string>("main"));
  // The payload carries the name as the system gave it, not the lower-cased form used for
  // matching: "BiliBili Player" goes out with its capitals.
  EXPECT_EQ(ev[0].payload.dump(), Json({{"app_name", c.app_name}, {"text", "摸鱼"}}).dump());
  EXPECT_EQ(hits(), 1u);
}

// Entries match as substrings, so "bilibili" is found in "xbilibilix". An empty string is a
// substring of every name, which is why entries that are blank after trimming have to be skipped,
// and skipping one must not end the search: {"", "steam", "douyin"} still reaches "douyin".
INSTANTIATE_TEST_SUITE_P(
    Blacklist, SlackingMatchTest,
    ::testing::Values(
        MatchCase{"ByName", {"bilibili"}, "bilibili", "/usr/bin/bb", true},
        MatchCase{"ByNameAnyCase", {"bilibili"}, "BiliBili Player", "/usr/bin/bb", true},
        MatchCase{"ByPathOnly", {"bilibili"}, "Player", "/opt/BILIBILI-tools/player", true},
        MatchCase{"TrimmedMixedCaseEntry", {"  BiLiBiLi \t\n"}, "bilibili", "/usr/bin/bb", true},
        MatchCase{"UnicodeSpacesTrimmed", {"\u3000\u00a0bilibili\u2003\u2029"}, "xbilibilix", "/b", true},
        MatchCase{"SpaceInsideKept", {"bili bili"}, "bilibili", "/usr/bin/bilibili", false},
        MatchCase{"NoMatch", {"bilibili"}, "Firefox", "/usr/lib/firefox/firefox", false},
        MatchCase{"EmptyAndBlankEntriesNeverMatch", {"", "   ", "\u3000\t"}, "Firefox", "/usr/bin/firefox", false},
        MatchCase{"LaterEntryMatches", {"", "steam", "douyin"}, "DouYin", "/x", true},
        MatchCase{"ChineseEntry", {"抖音"}, "抖音", "C:\\Program Files\\douyin\\douyin.exe", true},
        MatchCase{"UpperCyrillicName", {"телеграм"}, "ТЕЛЕГРАМ", "/opt/tg/tg", true},
        MatchCase{"UpperCyrillicEntry", {"ТЕЛЕГРАМ"}, "Телеграм Desktop", "/opt/tg/tg", true},
        MatchCase{"CapitalSharpSInName", {"straße"}, "STRAẞE", "/opt/s/s", true},
        MatchCase{"CapitalSharpSInEntry", {" STRAẞE "}, "Straße", "/opt/s/s", true},
        // Lower-casing is not case folding: ß stays ß.
        MatchCase{"SharpSIsNotSs", {"strasse"}, "Straße", "/opt/s/s", false},
        // The full mapping: İ becomes i followed by a combining dot above.
        MatchCase{"DottedCapitalI", {"i\u0307stanbul"}, "İSTANBUL", "/opt/i/i", true},
        // Context matters: a capital sigma at the end of a word becomes the final form ς.
        MatchCase{"GreekFinalSigma", {"ΟΔΟΣ"}, "Οδος app", "/opt/o/o", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SlackingTest, StayingInOneAppAlertsOncePerCoolDown) {
  set_slacking(true, {"bilibili"});
  front("Bilibili", "/opt/bilibili/bilibili");
  const auto alerts = alerts_over(11min);
  // The 2 s passes land exactly on 300 and 600, and an alert is due at 300 s, not after it. The
  // next would come at 900, beyond the 660 s span.
  const std::vector<std::pair<std::string, long>> expected{{"Bilibili", 0}, {"Bilibili", 300}, {"Bilibili", 600}};
  EXPECT_EQ(alerts, expected);
  EXPECT_EQ(hits(), 3u);
  // The stats file holds the last count.
  std::ifstream in(dir_.path() / "stats.json");
  ASSERT_TRUE(in);
  EXPECT_EQ(Json::parse(in).at("stats").at("today").at("slacking_hits"), 3);
}

TEST_F(SlackingTest, CoolDownCountsFromTheLatestAlert) {
  set_slacking(true, {"bilibili"});
  front("bilibili", "/b");
  tick();
  const Instant first = clock_.now();
  // One nanosecond short of the cool-down still holds the alert back, and the nanosecond added
  // below releases it. If a held-back pass renewed the instant, passes every 2 s would postpone
  // the second alert for as long as the user stayed.
  clock_.advance(300s - 1ns);
  tick();
  EXPECT_EQ(state_.slacking.read().at("bilibili"), first);  // a held-back pass leaves the instant
  clock_.advance(1ns);
  tick();
  EXPECT_EQ(state_.slacking.read().at("bilibili"), clock_.now());
  EXPECT_EQ(host_.take_events().size(), 2u);
}

TEST_F(SlackingTest, TwoAppsHaveIndependentCoolDowns) {
  set_slacking(true, {"bilibili", "douyin"});
  // Switching between the two every pass, the second one coming in 30 s after the first.
  const auto alerts = alerts_over(10min, [&](int pass) {
    // Passes 0 to 14 cover 0 to 28 s. Pass 15 is odd and falls at 30 s, Douyin's first. Pass 150
    // (300 s) is even and pass 165 (330 s) is odd, so each application is in front at the moment
    // its own cool-down ends.
    if (pass < 15 || pass % 2 == 0) {
      front("Bilibili", "/opt/bilibili/bilibili");
    } else {
      front("Douyin", "/opt/douyin/douyin");
    }
  });
  const std::vector<std::pair<std::string, long>> expected{
      {"Bilibili", 0}, {"Douyin", 30}, {"Bilibili", 300}, {"Douyin", 330}, {"Bilibili", 600}};
  EXPECT_EQ(alerts, expected);
  EXPECT_EQ(hits(), 5u);
}

TEST_F(SlackingTest, NamesDifferingOnlyInCaseShareACoolDown) {
  set_slacking(true, {"bilibili"});
  front("Bilibili", "/a");
  tick();
  // The path changes as well, which shows that it plays no part in telling cool-downs apart.
  front("BILIBILI", "/b");
  clock_.advance(2s);
  tick();
  const auto ev = host_.take_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload.at("app_name"), "Bilibili");
  EXPECT_EQ(state_.slacking.read().size(), 1u);
}

TEST_F(SlackingTest, StoredInstantInTheFutureHoldsTheAlertBack) {
  set_slacking(true, {"bilibili"});
  front("bilibili", "/b");
  // The elapsed time comes out negative here, which must count as still cooling down and must not
  // overwrite the stored instant.
  const Instant later = clock_.now() + 10s;
  state_.slacking.with([&](tovika::LastAlertMap& m) { m["bilibili"] = later; });
  tick();
  EXPECT_TRUE(host_.take_events().empty());
  EXPECT_EQ(hits(), 0u);
  EXPECT_EQ(state_.slacking.read().at("bilibili"), later);
}

TEST_F(SlackingTest, SwitchingOffAndOnKeepsTheCoolDowns) {
  set_slacking(true, {"bilibili"});
  front("bilibili", "/b");
  tick();
  host_.take_events();
  set_slacking(false, {"bilibili"});
  // The time spent switched off counts too: the alert is at 0 s, the pass at 200 s is still held
  // back, and the one at 300 s alerts again.
  clock_.advance(100s);
  tick();
  set_slacking(true, {"bilibili"});
  clock_.advance(100s);
  tick();
  EXPECT_TRUE(host_.take_events().empty());
  clock_.advance(100s);
  tick();
  EXPECT_EQ(host_.take_events().size(), 1u);
}

TEST_F(SlackingTest, PayloadTakesTheTextAsItWasAtTheTick) {
  set_slacking(true, {"bilibili"}, "");
  front("bilibili", "/b");
  tick();
  const auto ev = host_.take_events();
  ASSERT_EQ(ev.size(), 1u);
  // An empty text is sent as an empty string; the member is not left out.
  EXPECT_EQ(ev[0].payload.dump(), R"({"app_name":"bilibili","text":""})");
}

TEST_F(SlackingTest, NameThatIsNotUtf8GoesOutWithReplacementCharacters) {
  set_slacking(true, {"bili"});
  front("bili\xff\xfe", "/b");
  tick();
  const auto ev = host_.take_events();
  ASSERT_EQ(ev.size(), 1u);
  // Each of the two invalid bytes becomes its own U+FFFD. The replacement has to happen before the
  // payload is serialized, since a strict UTF-8 writer rejects such bytes.
  EXPECT_EQ(ev[0].payload.at("app_name"), "bili\uFFFD\uFFFD");
  EXPECT_NO_THROW(ev[0].payload.dump());
}

// Working hours Monday to Friday 09:00-18:00: outside them the detector does not even look.
TEST_F(SlackingTest, RestsOutsideWorkingHours) {
  set_slacking(true, {"game"});
  front("game", "/usr/bin/game");
  // Only the switch is set, so the table depends on the default working days and hours.
  state_.settings.with([](Settings& s) { s.schedule.enabled = true; });
  struct When {
    int y, m, d, hour, minute;
    bool alerts;
  };
  // The start minute is inside the working hours and the end minute is outside. The alerting row
  // comes last, so a cool-down cannot be the reason why an earlier row is quiet.
  const When table[] = {
      {2025, 1, 11, 12, 0, false},  // Saturday
      {2025, 1, 8, 8, 59, false},   // Wednesday, before the start
      {2025, 1, 8, 18, 0, false},   // Wednesday, at the end
      {2025, 1, 8, 9, 0, true},     // Wednesday, at the start
  };
  // The fake's call counter runs on across the rows, so the expected value is a running total as
  // well.
  int expected_calls = 0;
  for (const When& w : table) {
    SCOPED_TRACE(std::to_string(w.d) + " " + std::to_string(w.hour) + ":" + std::to_string(w.minute));
    clock_.set_date(w.y, w.m, w.d);
    clock_.set_time_of_day(w.hour, w.minute);
    tick();
    if (w.alerts) ++expected_calls;
    EXPECT_EQ(query_.calls.load(), expected_calls);
    EXPECT_EQ(host_.take_events().size(), w.alerts ? 1u : 0u);
  }
  EXPECT_EQ(hits(), 1u);
}

}  // namespace
