// The start-up routine's core steps: what AppState holds after the user's files are loaded.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/json_store.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::JsonStores;
using tovika::testing::FakeClock;
using tovika::testing::read_file;
using tovika::testing::TempDir;
using tovika::testing::write_file;

TEST(BuildAppState, FreshInstallation) {
  TempDir dir;
  JsonStores stores(dir.path());
  FakeClock clock;
  auto state = tovika::build_app_state(stores, clock);
  EXPECT_EQ(state->settings.read(), tovika::Settings{});
  EXPECT_EQ(state->stats.read(), tovika::default_stats(clock));
  // Both countdowns start from the clock's present instant with the default intervals of 60 and 45
  // minutes.
  EXPECT_EQ(state->reminders.read().next_water, clock.now() + 60min);
  EXPECT_EQ(state->reminders.read().next_stretch, clock.now() + 45min);
  // The pomodoro begins idle, with no end instant and nothing remaining.
  const auto p = state->pomodoro.read();
  EXPECT_EQ(p.phase, tovika::Phase::Idle);
  EXPECT_FALSE(p.running);
  EXPECT_EQ(p.remaining_secs, 0u);
  EXPECT_FALSE(p.ends_at.has_value());
  EXPECT_TRUE(state->slacking.read().empty());
  // Nothing is written at start for a fresh installation.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Loads files that are readable but hold awkward values, and follows them into the settings, the
// timers and the statistics. The two files are treated differently: corrected settings stay in
// memory, while rolled-over statistics are written back.
TEST(BuildAppState, LoadedFilesDriveTheCountdownsAndTheRollOver) {
  TempDir dir;
  write_file(
      dir.path() / "settings.json",
      R"({"settings":{"character":"","pet_scale":0,"reminder":{"water_interval":0,"stretch_interval":18446744073709551615}}})");
  // Kept so that the comparison further down can show that start-up leaves the file byte for byte
  // as the user had it.
  const std::string settings_text = read_file(dir.path() / "settings.json");
  write_file(
      dir.path() / "stats.json",
      R"({"stats":{"date":"2025-01-07","week_start":"2025-01-06","today":[3,2,1],"week_pomodoros":[1,4,0,0,0,0,0]}})");
  JsonStores stores(dir.path());
  FakeClock clock;  // Wednesday 2025-01-08
  auto state = tovika::build_app_state(stores, clock);

  const auto s = state->settings.read();
  // The empty character and the zero scale are replaced by usable values on loading.
  EXPECT_EQ(s.character, "otter");
  EXPECT_EQ(s.pet_scale, 1.0);
  // Interval 0 falls due one minute after start; the largest interval saturates, never wraps.
  EXPECT_EQ(state->reminders.read().next_water, clock.now() + 1min);
  EXPECT_EQ(state->reminders.read().next_stretch, tovika::Instant::max());
  EXPECT_EQ(read_file(dir.path() / "settings.json"), settings_text);

  const auto st = state->stats.read();
  EXPECT_EQ(st.date, "2025-01-08");
  // The file's day is the 7th and the clock's is the 8th, so today's counters are cleared. Both
  // days belong to the week of the 6th, so the weekly counts stay.
  EXPECT_EQ(st.today, tovika::TodayStats{});
  EXPECT_EQ(st.week_pomodoros, (std::array<std::uint32_t, 7>{1, 4, 0, 0, 0, 0, 0}));
  // A second set of stores reads from disk, which proves that the roll-over was saved and not just
  // applied in memory.
  JsonStores reread(dir.path());
  auto saved = tovika::stats_from_store(*reread.open("stats.json"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), st);
}

}  // namespace
