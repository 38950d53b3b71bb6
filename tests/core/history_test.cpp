// The daily history: the roll-over records a cleared day exactly once, damaged files cost only
// their damaged records, the kept-days limit, the range and export commands, and the command-line
// export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/startup.h"
#include "core/json_store.h"
#include "features/app_state.h"
#include "features/history.h"
#include "features/stats.h"
#include "platform/process.h"
#include "support/core_fixture.h"
#include "support/fakes.h"

namespace {

using tovika::HistoryDay;
using tovika::Json;
using tovika::JsonStores;
using tovika::StatsData;
using tovika::TodayStats;
using tovika::testing::FakeClock;
using tovika::testing::read_file;
using tovika::testing::TempDir;
using tovika::testing::write_file;

std::string line(const char* date, unsigned p, unsigned w, unsigned s) {
  return std::string(R"({"date":")") + date + R"(","pomodoros":)" + std::to_string(p) + R"(,"water_checkins":)" +
         std::to_string(w) + R"(,"slacking_hits":)" + std::to_string(s) + "}\n";
}

StatsData record(std::string date, std::string week, TodayStats today) {
  StatsData s;
  s.date = std::move(date);
  s.week_start = std::move(week);
  s.today = today;
  return s;
}

// stats.json as the program writes it.
std::string stats_file_text(const StatsData& s) {
  tovika::StoreJson tree = tovika::StoreJson::object();
  tree["stats"] = tovika::to_store_json(tovika::stats_to_json(s));
  return tovika::store_file_text(tree);
}

class HistoryTest : public tovika::testing::CoreTest {
 protected:
  void seed(StatsData s) {
    state_.stats.with([&](StatsData& live) { live = std::move(s); });
  }
  std::filesystem::path history() const { return dir_.path() / "history.jsonl"; }
  // What a fresh start-up on the data folder loads.
  StatsData start_up() {
    JsonStores fresh(dir_.path());
    return tovika::load_stats(fresh, clock_);
  }
};

TEST_F(HistoryTest, RollOverRecordsTheClearedDayExactlyOnce) {
  struct Case {
    const char* name;
    StatsData before;             // the live record and stats.json
    std::function<void()> steps;  // what happens after it
    std::string history;          // history.jsonl afterwards ("" : no file)
  };
  const Case cases[] = {
      {"normal midnight", record("2025-01-08", "2025-01-06", {3, 2, 1}),
       [&] {
         clock_.set_date(2025, 1, 9);
         tovika::checkin_water(state_, stores_, clock_);
         tovika::count_completed_pomodoro(state_, stores_, clock_);
         (void)tovika::get_stats(state_, stores_, clock_);
       },
       line("2025-01-08", 3, 2, 1)},
      {"a week change (Sunday to Monday)", record("2025-01-12", "2025-01-06", {0, 0, 4}),
       [&] {
         clock_.set_date(2025, 1, 13);
         tovika::count_slacking_hit(state_, stores_, clock_);
       },
       line("2025-01-12", 0, 0, 4)},
      {"two midnights", record("2025-01-08", "2025-01-06", {1, 0, 0}),
       [&] {
         clock_.set_date(2025, 1, 9);
         tovika::count_completed_pomodoro(state_, stores_, clock_);
         tovika::count_completed_pomodoro(state_, stores_, clock_);
         clock_.set_date(2025, 1, 10);
         (void)tovika::get_stats(state_, stores_, clock_);
       },
       line("2025-01-08", 1, 0, 0) + line("2025-01-09", 2, 0, 0)},
      {"a day without counts is not recorded", record("2025-01-08", "2025-01-06", {}),
       [&] {
         clock_.set_date(2025, 1, 9);
         tovika::checkin_water(state_, stores_, clock_);
       },
       ""},
      {"a start after days away", record("2025-01-08", "2025-01-06", {5, 1, 0}),
       [&] {
         clock_.set_date(2025, 1, 20);
         EXPECT_EQ(start_up().date, "2025-01-20");
         EXPECT_EQ(start_up().today, TodayStats{});
       },
       line("2025-01-08", 5, 1, 0)},
      {"the clock set back a day", record("2025-01-09", "2025-01-06", {2, 0, 1}),
       [&] {
         clock_.set_date(2025, 1, 8);
         tovika::checkin_water(state_, stores_, clock_);
         clock_.set_date(2025, 1, 9);  // and forward again: the 8th's one check-in is recorded
         (void)tovika::get_stats(state_, stores_, clock_);
       },
       line("2025-01-08", 0, 1, 0) + line("2025-01-09", 2, 0, 1)},
      {"a date seen twice keeps the larger counts", record("2025-01-09", "2025-01-06", {2, 0, 1}),
       [&] {
         clock_.set_date(2025, 1, 8);
         (void)tovika::get_stats(state_, stores_, clock_);
         clock_.set_date(2025, 1, 9);  // the 9th counted again from zero
         for (int i = 0; i < 3; ++i) tovika::count_completed_pomodoro(state_, stores_, clock_);
         clock_.set_date(2025, 1, 10);
         (void)tovika::get_stats(state_, stores_, clock_);
       },
       line("2025-01-09", 3, 0, 1)},
      {"the water reminder's unsaved roll-over, then a start-up rolls the same day over again",
       record("2025-01-08", "2025-01-06", {3, 2, 1}),
       [&] {
         clock_.set_date(2025, 1, 9);
         EXPECT_EQ(tovika::water_count_for_reminder(state_, stores_, clock_), 0u);
         // The program ends before anything saves stats.json; two start-ups follow.
         EXPECT_EQ(start_up().date, "2025-01-09");
         EXPECT_EQ(start_up().date, "2025-01-09");
       },
       line("2025-01-08", 3, 2, 1)},
      {"two roll-overs at once under the statistics lock", record("2025-01-08", "2025-01-06", {3, 2, 1}),
       [&] {
         clock_.set_date(2025, 1, 9);
         std::thread a([&] { tovika::checkin_water(state_, stores_, clock_); });
         std::thread b([&] { tovika::count_completed_pomodoro(state_, stores_, clock_); });
         a.join();
         b.join();
         EXPECT_EQ(state_.stats.read().today, (TodayStats{1, 1, 0}));
       },
       line("2025-01-08", 3, 2, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(history());
    clock_.set_date(2025, 1, 8);
    seed(c.before);
    write_file(dir_.path() / "stats.json", stats_file_text(c.before));
    c.steps();
    if (c.history.empty()) {
      EXPECT_FALSE(std::filesystem::exists(history()));
    } else {
      EXPECT_EQ(read_file(history()), c.history);
    }
  }
}

TEST(HistoryFile, EachWholeRecordOfADamagedFileSurvives) {
  const std::string a = line("2025-01-06", 1, 2, 3);
  const std::string b = line("2025-01-07", 4, 0, 0);
  const std::vector<HistoryDay> both{{"2025-01-06", {1, 2, 3}}, {"2025-01-07", {4, 0, 0}}};
  const std::vector<HistoryDay> only_a{{"2025-01-06", {1, 2, 3}}};
  struct Case {
    const char* name;
    std::string text;
    std::vector<HistoryDay> kept;
  };
  const Case cases[] = {
      {"whole", a + b, both},
      {"out of order", b + a, both},
      {"cut short in the last record", a + b.substr(0, 30), only_a},
      {"no newline after the last record", a + b.substr(0, b.size() - 1), both},
      {"garbage between records", a + "\x01\xff{{{\n" + b, both},
      {"two records on one line", a.substr(0, a.size() - 1) + b, {}},
      {"empty and blank lines, CRLF", "\n" + a.substr(0, a.size() - 1) + "\r\n   \n" + b, both},
      {"extra members are ignored",
       R"({"date":"2025-01-06","x":[1],"pomodoros":1,"water_checkins":2,"slacking_hits":3})"
       "\n" +
           b,
       both},
      {"a member written twice",
       R"({"date":"2025-01-06","pomodoros":1,"pomodoros":9,"water_checkins":2,"slacking_hits":3})"
       "\n" +
           b,
       {{"2025-01-07", {4, 0, 0}}}},
      {"a missing member",
       R"({"date":"2025-01-06","pomodoros":1,"water_checkins":2})"
       "\n" +
           a,
       only_a},
      {"no calendar day", line("2025-02-29", 1, 0, 0) + line("2025-1-06", 1, 0, 0) + line("2025-01-06 ", 1, 0, 0) + a,
       only_a},
      {"counters out of range or of another type",
       R"({"date":"2025-01-07","pomodoros":-1,"water_checkins":0,"slacking_hits":0})"
       "\n"
       R"({"date":"2025-01-07","pomodoros":4294967296,"water_checkins":0,"slacking_hits":0})"
       "\n"
       R"({"date":"2025-01-07","pomodoros":1.5,"water_checkins":0,"slacking_hits":0})"
       "\n"
       R"({"date":"2025-01-07","pomodoros":"4","water_checkins":0,"slacking_hits":0})"
       "\n" +
           a,
       only_a},
      {"a JSON array instead of records",
       R"([{"date":"2025-01-06","pomodoros":1,"water_checkins":2,"slacking_hits":3}])",
       {}},
      {"the same date twice keeps the larger counts", a + line("2025-01-06", 0, 5, 0), {{"2025-01-06", {1, 5, 3}}}},
      {"largest counters", line("2025-01-06", 4294967295u, 0, 0), {{"2025-01-06", {4294967295u, 0, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tovika::parse_history(c.text), c.kept);
    // Recording a day into the damaged file keeps every whole record and drops the rest.
    TempDir dir;
    write_file(dir.path() / "history.jsonl", c.text);
    ASSERT_TRUE(tovika::record_history_day(dir.path(), {"2025-01-08", {0, 1, 0}}).ok());
    EXPECT_EQ(read_file(dir.path() / "history.jsonl"), tovika::history_file_text(c.kept) + line("2025-01-08", 0, 1, 0));
  }
}

TEST(HistoryFile, KeepsTheNewest400Days) {
  TempDir dir;
  std::vector<HistoryDay> days;
  const auto day = [](int i) {
    const auto d = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1} + std::chrono::days{i};
    const std::chrono::year_month_day ymd{d};
    return tovika::make_date(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                             static_cast<int>(static_cast<unsigned>(ymd.day())))
        .iso();
  };
  for (int i = 0; i < 400; ++i) days.push_back({day(i), {1, 0, 0}});
  write_file(dir.path() / "history.jsonl", tovika::history_file_text(days));

  // Full: a newer day pushes the oldest out; a day older than all of them is not kept.
  ASSERT_TRUE(tovika::record_history_day(dir.path(), {day(400), {2, 0, 0}}).ok());
  auto kept = tovika::read_history(dir.path()).value();
  ASSERT_EQ(kept.size(), 400u);
  EXPECT_EQ(kept.front().date, day(1));
  EXPECT_EQ(kept.back(), (HistoryDay{day(400), {2, 0, 0}}));
  ASSERT_TRUE(tovika::record_history_day(dir.path(), {"2023-06-01", {9, 0, 0}}).ok());
  EXPECT_EQ(tovika::read_history(dir.path()).value(), kept);
}

TEST(HistoryFile, AFileThatCannotBeReadIsNotReplaced) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "history.jsonl");
  EXPECT_FALSE(tovika::record_history_day(dir.path(), {"2025-01-08", {1, 0, 0}}).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "history.jsonl"));
}

class HistoryCommandsTest : public HistoryTest {
 protected:
  tovika::Result<Json> call(std::string_view name, const Json& args) {
    tovika::CommandContext ctx{state_, host_, clock_, stores_, tovika::platform::system_process()};
    return tovika::find_command(name)->handler(ctx, args);
  }
  // A week of use: three recorded days before today (the 8th), and today's counts.
  void use_for_a_week() {
    write_file(history(), line("2025-01-02", 4, 1, 0) + line("2025-01-05", 1, 0, 2) + line("2025-01-07", 6, 3, 1));
    seed(record("2025-01-08", "2025-01-06", {2, 1, 0}));
  }
};

TEST_F(HistoryCommandsTest, RangeEndsTodayWithZerosForDaysWithoutCounts) {
  use_for_a_week();
  auto r = call("get_history", Json{{"days", 5}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().dump(), R"([{"date":"2025-01-04","pomodoros":0,"water_checkins":0,"slacking_hits":0},)"
                              R"({"date":"2025-01-05","pomodoros":1,"water_checkins":0,"slacking_hits":2},)"
                              R"({"date":"2025-01-06","pomodoros":0,"water_checkins":0,"slacking_hits":0},)"
                              R"({"date":"2025-01-07","pomodoros":6,"water_checkins":3,"slacking_hits":1},)"
                              R"({"date":"2025-01-08","pomodoros":2,"water_checkins":1,"slacking_hits":0}])");

  // Across a month and a year, and after midnight: yesterday's counts come from the roll-over.
  clock_.set_date(2025, 1, 9);
  r = call("get_history", Json{{"days", 400}});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.value().size(), 400u);
  EXPECT_EQ(r.value()[0]["date"], "2023-12-07");
  EXPECT_EQ(r.value()[398].dump(), R"({"date":"2025-01-08","pomodoros":2,"water_checkins":1,"slacking_hits":0})");
  EXPECT_EQ(r.value()[399].dump(), R"({"date":"2025-01-09","pomodoros":0,"water_checkins":0,"slacking_hits":0})");
  EXPECT_NE(read_file(history()).find(line("2025-01-08", 2, 1, 0)), std::string::npos);
}

TEST_F(HistoryCommandsTest, ArgumentErrors) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"get_history", R"({})",
       "invalid args `days` for command `get_history`: command get_history missing required key days"},
      {"get_history", R"({"days":0})", "invalid args `days` for command `get_history`: integer out of range"},
      {"get_history", R"({"days":401})", "invalid args `days` for command `get_history`: integer out of range"},
      {"get_history", R"({"days":-7})", "invalid args `days` for command `get_history`: integer out of range"},
      {"get_history", R"({"days":7.0})", nullptr},
      {"get_history", R"({"days":"7"})", nullptr},
      {"get_history", R"({"days":null})", nullptr},
      {"get_history", R"([7])", nullptr},
      {"export_stats", R"({})",
       "invalid args `path` for command `export_stats`: command export_stats missing required key path"},
      {"export_stats", R"({"path":""})", "invalid args `path` for command `export_stats`: expected the path of a file"},
      {"export_stats", R"({"path":5})", nullptr},
      {"export_stats", R"({"path":["a.csv"]})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto r = call(c.command, Json::parse(c.args));
    ASSERT_FALSE(r.ok());
    const std::string key = std::string(c.command) == "get_history" ? "days" : "path";
    EXPECT_EQ(r.error().rfind("invalid args `" + key + "` for command `" + c.command + "`: ", 0), 0u) << r.error();
    if (c.error) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
  EXPECT_EQ(call("get_history", Json{{"days", 1}}).value().size(), 1u);
}

TEST_F(HistoryCommandsTest, ExportWritesTheWholeHistoryAndTodayByteForByte) {
  use_for_a_week();
  const std::string csv =
      "date,pomodoros,water_checkins,slacking_hits\n"
      "2025-01-02,4,1,0\n"
      "2025-01-05,1,0,2\n"
      "2025-01-07,6,3,1\n"
      "2025-01-08,2,1,0\n";
  const std::string json =
      "[\n"
      R"(  {"date":"2025-01-02","pomodoros":4,"water_checkins":1,"slacking_hits":0},)"
      "\n"
      R"(  {"date":"2025-01-05","pomodoros":1,"water_checkins":0,"slacking_hits":2},)"
      "\n"
      R"(  {"date":"2025-01-07","pomodoros":6,"water_checkins":3,"slacking_hits":1},)"
      "\n"
      R"(  {"date":"2025-01-08","pomodoros":2,"water_checkins":1,"slacking_hits":0})"
      "\n"
      "]\n";
  struct Case {
    const char* file;
    const std::string& text;
  };
  const Case cases[] = {{"统计.csv", csv}, {"stats", csv}, {"stats.json", json}, {"STATS.JSON", json}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto out =
        dir_.path() / "out" / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(c.file)));
    std::filesystem::create_directories(out.parent_path());
    const std::u8string u = out.u8string();
    auto r = call("export_stats", Json{{"path", std::string(u.begin(), u.end())}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), Json(nullptr));
    EXPECT_EQ(read_file(out), c.text);
  }
  // Nothing recorded yet and nothing counted today: the header and today's zeros.
  std::filesystem::remove(history());
  seed(record("2025-01-08", "2025-01-06", {}));
  ASSERT_TRUE(tovika::export_stats(state_, stores_, clock_, dir_.path() / "empty.json").ok());
  EXPECT_EQ(read_file(dir_.path() / "empty.json"),
            "[\n"
            R"(  {"date":"2025-01-08","pomodoros":0,"water_checkins":0,"slacking_hits":0})"
            "\n]\n");
  EXPECT_EQ(tovika::export_csv({}), "date,pomodoros,water_checkins,slacking_hits\n");
  EXPECT_EQ(tovika::export_json({}), "[]\n");
}

TEST_F(HistoryCommandsTest, ExportToAPathThatCannotBeWrittenAnswersAnError) {
  use_for_a_week();
  write_file(dir_.path() / "a-file", "x");
  std::filesystem::create_directory(dir_.path() / "a-folder");
  const std::string d = dir_.path().string();
  struct Case {
    std::string path;
    std::string error;  // "" : the system's message for the write
  };
  const Case cases[] = {
      {d + "/no-such-folder/s.csv", d + "/no-such-folder: no such folder"},
      {d + "/a-file/s.csv", d + "/a-file: not a folder"},
      {d + "/a-folder/", "no file name in `" + d + "/a-folder/`"},
      {d + "/a-folder", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = call("export_stats", Json{{"path", c.path}});
    ASSERT_FALSE(r.ok());
    if (!c.error.empty()) {
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_NE(r.error().find("a-folder"), std::string::npos) << r.error();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "no-such-folder"));
  EXPECT_EQ(read_file(dir_.path() / "a-file"), "x");
}

// The command line: `--export-stats FILE` from the files of the user's data folder.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) old_ = old;
    ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }
  ~CommandLineTest() override {
    if (old_)
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  std::optional<int> run(std::vector<std::string> args, std::string* err = nullptr) {
    args.insert(args.begin(), "tovika");
    ::testing::internal::CaptureStderr();
    const auto code = tovika::run_command_line_option(args);
    const std::string text = ::testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return code;
  }
  std::filesystem::path data() const { return dir_.path() / "com.orvane.app"; }

  TempDir dir_;
  std::optional<std::string> old_;
};

TEST_F(CommandLineTest, ExportsWithoutStartingAndSaysWhyWhenItCannot) {
  const std::string today = tovika::SystemClock{}.today().iso();
  // A stats.json of a day long past that no start-up has rolled over yet: it is history, and
  // today has no counts.
  write_file(data() / "history.jsonl", line("2024-03-01", 2, 0, 0));
  write_file(data() / "stats.json", stats_file_text(record("2024-03-02", "2024-02-26", {1, 1, 1})));
  std::string err;
  const std::string name = "统计 out.csv";  // a UTF-8 name, as every system's arguments now arrive
  EXPECT_EQ(run({"--export-stats", (dir_.path() / "").string() + name}, &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_file(dir_.path() / std::filesystem::path(std::u8string(name.begin(), name.end()))),
            "date,pomodoros,water_checkins,slacking_hits\n"
            "2024-03-01,2,0,0\n"
            "2024-03-02,1,1,1\n" +
                today + ",0,0,0\n");
  // The data folder is only read.
  EXPECT_EQ(read_file(data() / "history.jsonl"), line("2024-03-01", 2, 0, 0));

  const auto bad = dir_.path() / "missing" / "out.csv";
  EXPECT_EQ(run({"--export-stats", bad.string()}, &err), 1);
  EXPECT_EQ(err.rfind("tovika: cannot export the statistics to " + bad.string() + ": ", 0), 0u) << err;
  EXPECT_FALSE(std::filesystem::exists(bad.parent_path()));

  EXPECT_EQ(run({"--export-stats"}, &err), 2);
  EXPECT_EQ(err, "usage: tovika --export-stats FILE\n");
  EXPECT_EQ(run({"--export-stats", "a.csv", "b.csv"}), 2);
  EXPECT_EQ(run({}), std::nullopt);
  EXPECT_EQ(run({"--other"}), std::nullopt);
}

}  // namespace
