// The application command table: names and kinds, strict argument readers, and each command's
// answer through the table as the shell calls it.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "features/app_state.h"
#include "core/args.h"
#include "core/json_store.h"
#include "platform/process.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::AppState;
using tovika::Json;
using tovika::JsonStores;
using tovika::RunOn;
using tovika::Settings;
using tovika::testing::FakeClock;
using tovika::testing::RecordingHost;
using tovika::testing::TempDir;

// A process layer with no uninstaller anywhere and nothing ever started.
class NoProcess final : public tovika::platform::ProcessLayer {
 public:
  tovika::Result<std::filesystem::path> current_exe() override { return exe; }
  // With no path existing, the search for an uninstaller fails wherever it looks.
  bool exists(const std::filesystem::path&) override { return false; }
  // Keeps the path and reports success without starting anything, so a test can assert that the
  // list stayed empty.
  tovika::Status spawn_detached(const std::filesystem::path& p) override {
    spawned.push_back(p.string());
    return tovika::ok_status();
  }
  std::filesystem::path exe = "/nowhere/tovika";
  std::vector<std::string> spawned;
};

class CommandsTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, not of this list. dir_ and clock_
  // therefore have to be declared before stores_ and state_, which use them, and ctx_ after all
  // the parts it ties together. The timers start at their default value, since no reminder has
  // been started yet.
  CommandsTest()
      : stores_(dir_.path()),
        state_(Settings{}, tovika::default_stats(clock_), tovika::ReminderTimers{}),
        ctx_{state_, host_, clock_, stores_, process_} {}

  // Looks the command up by name and runs its handler directly on the test's thread, whatever its
  // RunOn says. An unknown name gives an error result and not a crash, and the arguments default
  // to an empty object.
  tovika::Result<Json> call(std::string_view name, const Json& args = Json::object()) {
    const tovika::Command* c = tovika::find_command(name);
    if (!c) return tovika::Error{tovika::unknown_command_error(name)};
    return c->handler(ctx_, args);
  }

  TempDir dir_;
  FakeClock clock_;
  RecordingHost host_;
  NoProcess process_;
  JsonStores stores_;
  AppState state_;
  tovika::CommandContext ctx_;
};

TEST(CommandTable, EveryCommandOnceWithItsKind) {
  // Compared as a list, so the order of the table counts along with the names and kinds. A new
  // command needs its row here at the same position.
  const std::vector<std::pair<std::string, RunOn>> want = {
      {"get_settings", RunOn::Inline},       {"set_settings", RunOn::Inline},        {"get_attention", RunOn::Inline},
      {"get_pomodoro_state", RunOn::Inline}, {"start_pomodoro", RunOn::Inline},      {"stop_pomodoro", RunOn::Inline},
      {"checkin_water", RunOn::Inline},      {"snooze_reminder", RunOn::Inline},     {"pause_reminders", RunOn::Inline},
      {"resume_reminders", RunOn::Inline},   {"get_pause", RunOn::Inline},           {"get_stats", RunOn::Inline},
      {"get_history", RunOn::Task},          {"export_stats", RunOn::Task},          {"uninstall_app", RunOn::Task},
      {"get_installation", RunOn::Inline},   {"get_desktop_session", RunOn::Inline}, {"get_language", RunOn::Inline},
      {"show_window_label", RunOn::Task},
  };
  std::vector<std::pair<std::string, RunOn>> got;
  for (const auto& c : tovika::application_commands()) got.emplace_back(std::string(c.name), c.run_on);
  EXPECT_EQ(got, want);
  for (const auto& [name, kind] : want) {
    const auto* c = tovika::find_command(name);
    // Stops the test before the pointer is used in the next line.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->name, name);
  }
}

TEST(CommandTable, UnknownNamesAreDeclined) {
  // Names have to match exactly: another case, a trailing space or a prefix is enough to be
  // declined.
  for (const char* name :
       {"", "Get_settings", "get_settings ", "reveal_window", "show_window", "plugin:custom-window|show_window"}) {
    EXPECT_EQ(tovika::find_command(name), nullptr) << name;
  }
  EXPECT_EQ(tovika::unknown_command_error("frobnicate"), "unknown command frobnicate");
}

TEST(ArgumentReaders, Table) {
  struct Case {
    const char* args;
    std::optional<std::uint64_t> minutes;  // nullopt: rejected
  };
  // The JSON type decides, not the numeric value: 2.0 and 1e1 are whole numbers but are written as
  // floating point, so they are rejected. The largest 64-bit value is accepted and one more is
  // not, while -0 counts as 0. Keys are case-sensitive, and arguments that are not an object are
  // rejected like a missing key.
  const Case cases[] = {
      {R"({"minutes":0})", 0},
      {R"({"minutes":10})", 10},
      {R"({"minutes":18446744073709551615})", 18446744073709551615ull},
      {R"({"minutes":-0})", 0},
      {R"({"minutes":-1})", std::nullopt},
      {R"({"minutes":2.5})", std::nullopt},
      {R"({"minutes":2.0})", std::nullopt},
      {R"({"minutes":1e1})", std::nullopt},
      {R"({"minutes":18446744073709551616})", std::nullopt},
      {R"({"minutes":"3"})", std::nullopt},
      {R"({"minutes":null})", std::nullopt},
      {R"({"minutes":true})", std::nullopt},
      {R"({"minutes":[1]})", std::nullopt},
      {R"({"Minutes":1})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([10])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = tovika::read_u64(Json::parse(c.args), "minutes", "snooze_reminder");
    if (c.minutes) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r.value(), *c.minutes);
    } else {
      ASSERT_FALSE(r.ok());
      // Checks only that the message starts with the argument and the command. The full wording is
      // pinned once, after the loop.
      EXPECT_EQ(r.error().rfind("invalid args `minutes` for command `snooze_reminder`: ", 0), 0u) << r.error();
    }
  }
  EXPECT_EQ(tovika::read_u64(Json::parse(R"({"minutes":-1})"), "minutes", "snooze_reminder").error(),
            "invalid args `minutes` for command `snooze_reminder`: expected a non-negative integer");

  // Strings: any string, nothing else.
  EXPECT_EQ(tovika::read_string(Json::parse(R"({"label":""})"), "label", "c").value(), "");
  EXPECT_EQ(tovika::read_string(Json::parse(R"({"label":"偏好"})"), "label", "c").value(), "偏好");
  for (const char* bad : {R"({"label":1})", R"({"label":null})", R"({"label":["x"]})", R"({})"}) {
    auto r = tovika::read_string(Json::parse(bad), "label", "show_window_label");
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().rfind("invalid args `label` for command `show_window_label`: ", 0), 0u) << r.error();
  }
  EXPECT_TRUE(tovika::read_bool(Json::parse(R"({"visible":true})"), "visible", "c").value());
  // There is no conversion from numbers, so 1 does not count as true.
  EXPECT_FALSE(tovika::read_bool(Json::parse(R"({"visible":1})"), "visible", "c").ok());
  EXPECT_TRUE(tovika::read_object(Json::parse(R"({"o":{}})"), "o", "c").ok());
  EXPECT_FALSE(tovika::read_object(Json::parse(R"({"o":[]})"), "o", "c").ok());
}

TEST_F(CommandsTest, ArgumentErrorsChangeNothing) {
  // Taken before the failing calls, to be compared with the timers after them.
  const auto timers = state_.reminders.read();
  struct Case {
    const char* command;
    const char* args;
    const char* prefix;
  };
  // Each row has a single thing wrong, so the prefix must name that argument. A bad field inside
  // the settings is reported under `settings`, and "2h", although a string, is declined as an
  // unknown length.
  const Case cases[] = {
      {"snooze_reminder", R"({"minutes":10})", "invalid args `kind` for command `snooze_reminder`: "},
      {"snooze_reminder", R"({"kind":3,"minutes":10})", "invalid args `kind` for command `snooze_reminder`: "},
      {"snooze_reminder", R"({"kind":"water"})", "invalid args `minutes` for command `snooze_reminder`: "},
      {"snooze_reminder", R"({"kind":"water","minutes":-1})", "invalid args `minutes` for command `snooze_reminder`: "},
      {"snooze_reminder", R"({"kind":"water","minutes":2.5})",
       "invalid args `minutes` for command `snooze_reminder`: "},
      {"snooze_reminder", R"({"kind":"water","minutes":"10"})",
       "invalid args `minutes` for command `snooze_reminder`: "},
      {"show_window_label", R"({})", "invalid args `label` for command `show_window_label`: "},
      {"show_window_label", R"({"label":null})", "invalid args `label` for command `show_window_label`: "},
      {"set_settings", R"({})", "invalid args `settings` for command `set_settings`: "},
      {"set_settings", R"({"settings":"x"})", "invalid args `settings` for command `set_settings`: "},
      {"set_settings", R"({"settings":{"pet_scale":null}})", "invalid args `settings` for command `set_settings`: "},
      {"set_settings", R"([{"theme":"minimal"}])", "invalid args `settings` for command `set_settings`: "},
      {"pause_reminders", R"({})", "invalid args `length` for command `pause_reminders`: "},
      {"pause_reminders", R"({"length":30})", "invalid args `length` for command `pause_reminders`: "},
      {"pause_reminders", R"({"length":"2h"})", "invalid args `length` for command `pause_reminders`: expected "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto r = call(c.command, Json::parse(c.args));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << r.error();
  }
  // Checked once after all the rows, because nothing may build up across them: timers, settings,
  // events, calls to the host and the stored files all have to be as they were before the first
  // call.
  EXPECT_EQ(state_.reminders.read().next_water, timers.next_water);
  EXPECT_EQ(state_.reminders.read().next_stretch, timers.next_stretch);
  EXPECT_EQ(state_.settings.read(), Settings{});
  EXPECT_TRUE(host_.take_events().empty());
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.json"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pause.json"));
  EXPECT_EQ(call("get_pause").value().dump(), R"({"paused":false,"until":null,"until_tomorrow":false})");
}

TEST_F(CommandsTest, ResultsHaveTheirDeclaredShapes) {
  EXPECT_EQ(call("get_settings").value(), tovika::settings_to_json(Settings{}));
  // The dumps are compared as text, so the names, their order and the number types are all fixed
  // here.
  EXPECT_EQ(call("get_pomodoro_state").value().dump(),
            R"({"phase":"idle","remaining_secs":0,"running":false,"long_break":false})");
  EXPECT_EQ(call("get_stats").value().dump(),
            R"({"today":{"pomodoros":0,"water_checkins":0,"slacking_hits":0},"week_pomodoros":[0,0,0,0,0,0,0]})");
  // Commands without arguments ignore whatever comes with them.
  EXPECT_EQ(call("checkin_water", Json::parse(R"({"n":5})")).value(), Json(1));
  // The second check-in of the same fixture, so the answer is 2. Null arguments are accepted just
  // like an object with extra keys.
  EXPECT_EQ(call("checkin_water", Json(nullptr)).value(), Json(2));
  EXPECT_EQ(call("get_stats").value()["today"]["water_checkins"], Json(2));
}

TEST_F(CommandsTest, DesktopSessionTellsWhetherTheShellRunsOnNativeWayland) {
  // The host is asked on each call and the answer is not kept, so changing the flag between two
  // calls changes the result.
  EXPECT_EQ(call("get_desktop_session").value().dump(), R"({"native_wayland":false})");
  host_.wayland = true;
  EXPECT_EQ(call("get_desktop_session", Json(nullptr)).value().dump(), R"({"native_wayland":true})");
}

// The system's language whatever the setting says: the page decides between the two.
TEST_F(CommandsTest, GetLanguageAnswersTheCatalogueOfTheSystemsLocales) {
  struct Case {
    std::vector<std::string> locales;
    const char* setting;
    const char* want;
  };
  // The second and third rows set a language that differs from the system's, and the answer still
  // follows the locales. In the fourth, de has no catalogue, so the next entry in the list
  // decides.
  const Case cases[] = {
      {{"zh_CN.UTF-8"}, "system", R"({"system":"zh-CN"})"},
      {{"zh_CN.UTF-8"}, "en", R"({"system":"zh-CN"})"},
      {{"en_US.UTF-8"}, "zh-CN", R"({"system":"en"})"},
      {{"de", "zh-Hant-TW"}, "system", R"({"system":"zh-CN"})"},
      {{}, "system", R"({"system":"en"})"},
  };
  for (const auto& c : cases) {
    // The same fixture serves all the rows, so both the locales and the setting are replaced each
    // time.
    host_.locales = c.locales;
    state_.settings.with([&](Settings& s) { s.language = c.setting; });
    EXPECT_EQ(call("get_language", Json{{"ignored", 1}}).value().dump(), c.want) << c.setting;
  }
}

// The uninstall errors are the program's own texts, in the language the program speaks.
TEST_F(CommandsTest, UninstallAnswersInTheEffectiveLanguage) {
  struct Case {
    const char* locale;
    const char* setting;
    const char* want;
  };
  // An explicit setting wins over the locale. "tlh" has no catalogue, so the last row falls back
  // to the system's language, which is English there.
  const Case cases[] = {
      {"zh_CN.UTF-8", "system", "未找到卸载程序（非安装版运行）"},
      {"en_US.UTF-8", "system", "No uninstaller found (this copy of Tovika was not installed)"},
      {"zh_CN.UTF-8", "en", "No uninstaller found (this copy of Tovika was not installed)"},
      {"en_US.UTF-8", "zh-CN", "未找到卸载程序（非安装版运行）"},
      {"en_US.UTF-8", "tlh", "No uninstaller found (this copy of Tovika was not installed)"},
  };
  for (const auto& c : cases) {
    host_.locales = {c.locale};
    state_.settings.with([&](Settings& s) { s.language = c.setting; });
    auto r = call("uninstall_app");
    ASSERT_FALSE(r.ok()) << c.setting;
    EXPECT_EQ(r.error(), c.want) << c.locale << " " << c.setting;
  }
  // None of the five attempts may have started a process.
  EXPECT_TRUE(process_.spawned.empty());
}

TEST_F(CommandsTest, PomodoroStartAndStop) {
  EXPECT_TRUE(call("start_pomodoro").value().is_null());
  // The clock has not moved since the start, so the whole default work phase is left: 25 minutes,
  // or 1500 seconds.
  EXPECT_EQ(call("get_pomodoro_state").value().dump(),
            R"({"phase":"work","remaining_secs":1500,"running":true,"long_break":false})");
  EXPECT_TRUE(call("stop_pomodoro").value().is_null());
  EXPECT_EQ(call("get_pomodoro_state").value()["phase"], "idle");
}

TEST_F(CommandsTest, SetSettingsThroughTheTable) {
  // Moves the clock first, so that the deadlines below show that they are counted from the moment
  // of the call and not from the fixture's start.
  clock_.advance(5s);
  Json arg = Json::object();
  arg["settings"] = tovika::settings_to_json(Settings{});
  // An unknown key beside `settings` must not make the call fail.
  arg["ignored"] = 1;
  auto r = call("set_settings", arg);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().is_null());
  // Saving the settings starts both countdowns in full again, with the default intervals of 60
  // minutes for water and 45 for stretch.
  EXPECT_EQ(state_.reminders.read().next_water, clock_.now() + 60min);
  EXPECT_EQ(state_.reminders.read().next_stretch, clock_.now() + 45min);
  const auto events = host_.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "settings-changed");
  // An event without a target is not addressed to one window, unlike the notices meant for "main".
  EXPECT_FALSE(events[0].target.has_value());
}

TEST_F(CommandsTest, SnoozeMovesOnlyTheNamedReminder) {
  const auto before = state_.reminders.read();
  // The kind is case-sensitive. "Water" is a valid string, so the call succeeds, but it names no
  // reminder and the timer stays where it was.
  ASSERT_TRUE(call("snooze_reminder", Json::parse(R"({"kind":"Water","minutes":10})")).ok());
  EXPECT_EQ(state_.reminders.read().next_water, before.next_water);
  ASSERT_TRUE(call("snooze_reminder", Json::parse(R"({"kind":"water","minutes":0})")).ok());
  // Zero minutes count as one, so a snooze cannot fall due at once.
  EXPECT_EQ(state_.reminders.read().next_water, clock_.now() + 1min);
  EXPECT_EQ(state_.reminders.read().next_stretch, before.next_stretch);
  // The largest length saturates instead of wrapping into the past.
  ASSERT_TRUE(call("snooze_reminder", Json::parse(R"({"kind":"stretch","minutes":18446744073709551615})")).ok());
  EXPECT_EQ(state_.reminders.read().next_stretch, tovika::Instant::max());
}

TEST_F(CommandsTest, ShowWindowLabel) {
  struct Case {
    const char* label;
    std::vector<std::string> calls;
  };
  // Only the exact label "preference" shows that window, and it turns click-through on. Any other
  // label, including the empty one and "Preference", turns it off and shows the main window.
  // Click-through is set before the window is revealed, and the lists check that order.
  const Case cases[] = {
      {"preference", {"click_through:on", "reveal:preference"}}, {"main", {"click_through:off", "reveal:main"}},
      {"settings", {"click_through:off", "reveal:main"}},        {"", {"click_through:off", "reveal:main"}},
      {"Preference", {"click_through:off", "reveal:main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without this the calls of the earlier rows would still be in the list and the comparison
    // would fail from the second row on.
    host_.calls.clear();
    Json args = Json::object();
    args["label"] = c.label;
    auto r = call("show_window_label", args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r.value().is_null());
    EXPECT_EQ(host_.calls, c.calls);
  }
}

TEST_F(CommandsTest, UninstallWithoutUninstallerAnswersAnErrorString) {
  auto r = call("uninstall_app");
  ASSERT_FALSE(r.ok());
  // The wording depends on the language and is checked in the test of the effective language; here
  // it just has to say something.
  EXPECT_FALSE(r.error().empty());
  EXPECT_TRUE(process_.spawned.empty());
  EXPECT_TRUE(host_.calls.empty());  // no exit
}

}  // namespace
