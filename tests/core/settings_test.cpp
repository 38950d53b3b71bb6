// The settings record: its strict reader, the start-up load with its fix-ups, the exact text of
// settings.json, and set_settings' order of effects.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "features/app_state.h"
#include "core/json_store.h"
#include "features/reminder.h"
#include "features/settings.h"
#include "support/core_fixture.h"
#include "support/fakes.h"

namespace {

using namespace std::chrono_literals;
using tovika::AppState;
using tovika::Json;
using tovika::JsonStores;
using tovika::Settings;
using tovika::testing::FakeClock;
using tovika::testing::read_file;
using tovika::testing::RecordingHost;
using tovika::testing::TempDir;
using tovika::testing::write_file;

// ---- the reader ---------------------------------------------------------------------------

struct Accepted {
  const char* name;
  const char* json;
  std::function<void(Settings&)> expect;  // turns the defaults into the expected record
};

TEST(SettingsDecoder, AcceptsTheseRecords) {
  const std::vector<Accepted> cases = {
      {"empty object gives the defaults", "{}", [](Settings&) {}},
      {"only work_minutes", R"({"pomodoro":{"work_minutes":50}})", [](Settings& s) { s.pomodoro.work_minutes = 50; }},
      {"unknown keys dropped, at every level",
       R"({"extra":1,"reminder":{"Water_interval":3,"x":null},"slacking":{"more":[]}})", [](Settings&) {}},
      {"zero intervals are stored as zero", R"({"reminder":{"water_interval":0,"stretch_interval":0}})",
       [](Settings& s) {
         s.reminder.water_interval = 0;
         s.reminder.stretch_interval = 0;
       }},
      {"largest unsigned 64-bit interval", R"({"pomodoro":{"break_minutes":18446744073709551615}})",
       [](Settings& s) { s.pomodoro.break_minutes = 18446744073709551615ull; }},
      {"minus zero is the integer zero", R"({"pomodoro":{"work_minutes":-0}})",
       [](Settings& s) { s.pomodoro.work_minutes = 0; }},
      {"pet_scale integer", R"({"pet_scale":2})", [](Settings& s) { s.pet_scale = 2.0; }},
      {"pet_scale negative and zero are kept by the reader", R"({"pet_scale":-1.5})",
       [](Settings& s) { s.pet_scale = -1.5; }},
      {"pet_scale exponent", R"({"pet_scale":1e2})", [](Settings& s) { s.pet_scale = 100.0; }},
      {"empty texts and empty blacklist",
       R"({"character":"","theme":"","slacking":{"blacklist":[],"text":""},"reminder":{"water_text":""}})",
       [](Settings& s) {
         s.character = "";
         s.theme = "";
         s.slacking.blacklist = {};
         s.slacking.text = "";
         s.reminder.water_text = "";
       }},
      {"blacklist kept as given", R"({"slacking":{"blacklist":[" 抖音 ","抖音","抖音",""]}})",
       [](Settings& s) {
         s.slacking.blacklist = {" 抖音 ", "抖音", "抖音", ""};
       }},
      {"the considerate members",
       R"({"quiet_fullscreen":false,"away":{"enabled":false,"idle_minutes":0},"still_pet":"on"})",
       [](Settings& s) {
         s.quiet_fullscreen = false;
         s.away = {false, 0};
         s.still_pet = "on";
       }},
      {"away with only its minutes", R"({"away":{"idle_minutes":12}})", [](Settings& s) { s.away.idle_minutes = 12; }},
      {"an unknown still_pet is kept by the reader", R"({"still_pet":"sometimes"})",
       [](Settings& s) { s.still_pet = "sometimes"; }},
      {"a language", R"({"language":"en"})", [](Settings& s) { s.language = "en"; }},
      {"an unknown language is kept by the reader", R"({"language":"tlh"})", [](Settings& s) { s.language = "tlh"; }},
      {"long break and working hours",
       R"({"pomodoro":{"long_break_minutes":20,"long_break_every":4},"schedule":{"enabled":true,"days":["sat"],"start":"22:00","end":"06:00"}})",
       [](Settings& s) {
         s.pomodoro.long_break_minutes = 20;
         s.pomodoro.long_break_every = 4;
         s.schedule = {true, {"sat"}, "22:00", "06:00"};
       }},
      {"times and days are kept by the reader as written", R"({"schedule":{"days":["Mon"],"start":"9:00","end":""}})",
       [](Settings& s) {
         s.schedule.days = {"Mon"};
         s.schedule.start = "9:00";
         s.schedule.end = "";
       }},
      {"booleans", R"({"sound_enabled":false,"slacking":{"enabled":false},"reminder":{"water_enabled":false}})",
       [](Settings& s) {
         s.sound_enabled = false;
         s.slacking.enabled = false;
         s.reminder.water_enabled = false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = tovika::settings_from_json(Json::parse(c.json));
    ASSERT_TRUE(r.ok()) << r.error();
    Settings want;
    c.expect(want);
    EXPECT_EQ(r.value(), want);
  }
}

TEST(SettingsDecoder, RejectsWrongTypesNamingTheRecord) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"reminder":{"water_interval":30.5}})", "struct ReminderConfig"},
      {R"({"reminder":{"water_interval":30.0}})", "struct ReminderConfig"},
      {R"({"reminder":{"water_interval":-5}})", "struct ReminderConfig"},
      {R"({"reminder":{"water_interval":"30"}})", "struct ReminderConfig"},
      {R"({"reminder":{"water_interval":null}})", "struct ReminderConfig"},
      {R"({"reminder":{"stretch_interval":18446744073709551616}})", "struct ReminderConfig"},
      {R"({"reminder":{"water_enabled":1}})", "struct ReminderConfig"},
      {R"({"reminder":{"stretch_text":5}})", "struct ReminderConfig"},
      {R"({"reminder":[]})", "struct ReminderConfig"},
      {R"({"pomodoro":{"work_minutes":25.0}})", "struct PomodoroConfig"},
      {R"({"pomodoro":{"break_minutes":-1}})", "struct PomodoroConfig"},
      {R"({"pomodoro":null})", "struct PomodoroConfig"},
      {R"({"slacking":{"blacklist":"bilibili"}})", "struct SlackingConfig"},
      {R"({"slacking":{"blacklist":["ok",3]}})", "struct SlackingConfig"},
      {R"({"slacking":{"blacklist":[null]}})", "struct SlackingConfig"},
      {R"({"slacking":{"enabled":"true"}})", "struct SlackingConfig"},
      {R"({"slacking":{"text":null}})", "struct SlackingConfig"},
      {R"({"character":null})", "struct Settings"},
      {R"({"theme":1})", "struct Settings"},
      {R"({"sound_enabled":"yes"})", "struct Settings"},
      {R"({"pet_scale":"1.0"})", "struct Settings"},
      {R"({"pet_scale":null})", "struct Settings"},
      {R"({"quiet_fullscreen":"true"})", "struct Settings"},
      {R"({"quiet_fullscreen":1})", "struct Settings"},
      {R"({"still_pet":true})", "struct Settings"},
      {R"({"still_pet":null})", "struct Settings"},
      {R"({"language":null})", "struct Settings"},
      {R"({"language":["en"]})", "struct Settings"},
      {R"({"language":1})", "struct Settings"},
      {R"({"away":true})", "struct AwayConfig"},
      {R"({"away":{"enabled":"yes"}})", "struct AwayConfig"},
      {R"({"away":{"idle_minutes":2.5}})", "struct AwayConfig"},
      {R"({"away":{"idle_minutes":-1}})", "struct AwayConfig"},
      {R"({"pomodoro":{"long_break_every":-1}})", "struct PomodoroConfig"},
      {R"({"pomodoro":{"long_break_minutes":"15"}})", "struct PomodoroConfig"},
      {R"({"schedule":true})", "struct ScheduleConfig"},
      {R"({"schedule":{"enabled":"yes"}})", "struct ScheduleConfig"},
      {R"({"schedule":{"days":"mon"}})", "struct ScheduleConfig"},
      {R"({"schedule":{"days":[1,2]}})", "struct ScheduleConfig"},
      {R"({"schedule":{"start":900}})", "struct ScheduleConfig"},
      {R"({"schedule":{"end":null}})", "struct ScheduleConfig"},
      {R"([])", "struct Settings"},
      {R"("settings")", "struct Settings"},
      {R"(null)", "struct Settings"},
  };
  for (const auto& [json, record] : cases) {
    SCOPED_TRACE(json);
    auto r = tovika::settings_from_json(Json::parse(json));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(record), std::string::npos) << r.error();
  }
}

TEST(SettingsDecoder, ErrorNamesTheMember) {
  auto r = tovika::settings_from_json(Json::parse(R"({"reminder":{"water_interval":30.5}})"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("`water_interval`"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("30.5"), std::string::npos) << r.error();
}

TEST(SettingsDecoder, NonFiniteScaleFromCodeIsRefused) {
  Json j = Json::object();
  j["pet_scale"] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(tovika::settings_from_json(j).ok());
}

TEST(SettingsDecoder, WriterAndReaderRoundTrip) {
  Settings s;
  s.reminder.water_interval = 0;
  s.reminder.stretch_text = "伸个懒腰 \"go\" \\ \t";
  s.pomodoro.work_minutes = 18446744073709551615ull;
  s.slacking.blacklist = {"微信", ""};
  s.character = "";
  s.pet_scale = 0.1;
  s.away.idle_minutes = 18446744073709551615ull;
  s.still_pet = "off";
  s.pomodoro.long_break_every = 18446744073709551615ull;
  s.schedule = {true, {}, "00:00", "23:59"};
  s.language = "zh-CN";
  const Json j = tovika::settings_to_json(s);
  // The page-facing object keeps declaration order.
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"reminder", "pomodoro", "slacking", "character", "theme", "sound_enabled",
                                            "pet_scale", "quiet_fullscreen", "quiet_in_calls", "away", "still_pet",
                                            "schedule", "language"}));
  auto back = tovika::settings_from_json(Json::parse(j.dump()));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), s);
}

// ---- load_settings ------------------------------------------------------------------------

TEST(LoadSettings, FileContentsGiveTheseRecords) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file at all
    std::function<void(Settings&)> expect;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, [](Settings&) {}},
      {"no settings key", R"({"other":{"character":"cat"}})", [](Settings&) {}},
      {"empty object", "{}", [](Settings&) {}},
      {"truncated", R"({"settings":{"character":"cat")", [](Settings&) {}},
      {"not JSON", "character=cat", [](Settings&) {}},
      {"top level not an object", R"([{"settings":{}}])", [](Settings&) {}},
      {"empty file", "", [](Settings&) {}},
      {"only work_minutes 50", R"({"settings":{"pomodoro":{"work_minutes":50}}})",
       [](Settings& s) { s.pomodoro.work_minutes = 50; }},
      {"water_interval 30.5", R"({"settings":{"character":"cat","reminder":{"water_interval":30.5}}})",
       [](Settings&) {}},
      {"water_interval -5", R"({"settings":{"character":"cat","reminder":{"water_interval":-5}}})", [](Settings&) {}},
      {"water_interval 30.0", R"({"settings":{"character":"cat","reminder":{"water_interval":30.0}}})",
       [](Settings&) {}},
      {"water_interval \"30\"", R"({"settings":{"character":"cat","reminder":{"water_interval":"30"}}})",
       [](Settings&) {}},
      {"water_interval null", R"({"settings":{"character":"cat","reminder":{"water_interval":null}}})",
       [](Settings&) {}},
      {"empty character fixed up", R"({"settings":{"character":"","pet_scale":0}})", [](Settings&) {}},
      {"empty theme fixed up", R"({"settings":{"theme":"","character":"cat"}})",
       [](Settings& s) { s.character = "cat"; }},
      {"theme of one space stays", R"({"settings":{"theme":" "}})", [](Settings& s) { s.theme = " "; }},
      {"pet_scale -1", R"({"settings":{"pet_scale":-1}})", [](Settings&) {}},
      {"pet_scale -2.0", R"({"settings":{"pet_scale":-2.0}})", [](Settings&) {}},
      {"pet_scale 0.5 stays", R"({"settings":{"pet_scale":0.5}})", [](Settings& s) { s.pet_scale = 0.5; }},
      {"pet_scale 2 becomes 2.0", R"({"settings":{"pet_scale":2}})", [](Settings& s) { s.pet_scale = 2.0; }},
      {"water interval 0 stays 0", R"({"settings":{"reminder":{"water_interval":0}}})",
       [](Settings& s) { s.reminder.water_interval = 0; }},
      {"huge interval stays", R"({"settings":{"reminder":{"stretch_interval":18446744073709551615}}})",
       [](Settings& s) { s.reminder.stretch_interval = 18446744073709551615ull; }},
      {"a file of an earlier version loads without the new members",
       R"({"settings":{"character":"cat","pet_scale":0.5,"pomodoro":{"break_minutes":5,"work_minutes":30},"sound_enabled":false,"theme":"minimal"}})",
       [](Settings& s) {
         s.character = "cat";
         s.pet_scale = 0.5;
         s.pomodoro.work_minutes = 30;
         s.sound_enabled = false;
         s.theme = "minimal";
       }},
      {"still_pet on stays", R"({"settings":{"still_pet":"on","away":{"idle_minutes":1}}})",
       [](Settings& s) {
         s.still_pet = "on";
         s.away.idle_minutes = 1;
       }},
      {"unknown still_pet fixed up to system", R"({"settings":{"still_pet":"Sometimes","quiet_fullscreen":false}})",
       [](Settings& s) { s.quiet_fullscreen = false; }},
      {"a catalogue's tag stays", R"({"settings":{"language":"zh-CN"}})", [](Settings& s) { s.language = "zh-CN"; }},
      {"English stays", R"({"settings":{"language":"en","character":"cat"}})",
       [](Settings& s) {
         s.language = "en";
         s.character = "cat";
       }},
      {"a tag no catalogue has fixed up to system", R"({"settings":{"language":"fr","character":"cat"}})",
       [](Settings& s) { s.character = "cat"; }},
      {"a locale is not a tag: system", R"({"settings":{"language":"zh_CN.UTF-8"}})", [](Settings&) {}},
      {"a tag of another case: system", R"({"settings":{"language":"ZH-cn"}})", [](Settings&) {}},
      {"a language of the wrong type: the defaults", R"({"settings":{"character":"cat","language":7}})",
       [](Settings&) {}},
      {"quiet_fullscreen of the wrong type: the defaults",
       R"({"settings":{"character":"cat","quiet_fullscreen":"no"}})", [](Settings&) {}},
      {"away of the wrong type: the defaults", R"({"settings":{"character":"cat","away":{"idle_minutes":"5"}}})",
       [](Settings&) {}},
      {"a schedule of the wrong type: the defaults", R"({"settings":{"character":"cat","schedule":{"days":[1]}}})",
       [](Settings&) {}},
      {"working hours as written stay",
       R"({"settings":{"schedule":{"enabled":true,"days":["sun","sat","sat"],"start":"23:59","end":"00:00"}}})",
       [](Settings& s) {
         s.schedule = {true, {"sun", "sat", "sat"}, "23:59", "00:00"};
       }},
      {"no working days stays", R"({"settings":{"schedule":{"enabled":true,"days":[]}}})",
       [](Settings& s) {
         s.schedule.enabled = true;
         s.schedule.days = {};
       }},
      {"times that are not HH:MM fixed up each to its default",
       R"({"settings":{"schedule":{"enabled":true,"start":"9:00","end":"24:00"}}})",
       [](Settings& s) { s.schedule.enabled = true; }},
      {"more times that are not HH:MM", R"({"settings":{"schedule":{"start":"12:60","end":"07:30 "}}})",
       [](Settings&) {}},
      {"a good start and a bad end", R"({"settings":{"schedule":{"start":"07:05","end":"ab:cd"}}})",
       [](Settings& s) { s.schedule.start = "07:05"; }},
      {"an unknown day fixes the whole list up to Monday-Friday",
       R"({"settings":{"schedule":{"days":["sat","Sun"],"end":"17:00"}}})",
       [](Settings& s) { s.schedule.end = "17:00"; }},
      {"long break members stay", R"({"settings":{"pomodoro":{"long_break_every":3,"long_break_minutes":0}}})",
       [](Settings& s) {
         s.pomodoro.long_break_every = 3;
         s.pomodoro.long_break_minutes = 0;
       }},
      {"nested far too deep", "{\"settings\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
       [](Settings&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    if (c.file) write_file(file, *c.file);
    JsonStores stores(dir.path());
    Settings want;
    c.expect(want);
    EXPECT_EQ(tovika::load_settings(stores), want);
    // The load never writes: a bad file stays as it was, a missing one stays missing.
    if (c.file) {
      EXPECT_EQ(read_file(file), *c.file);
    } else {
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
}

// A file the version before long breaks and working hours wrote, every member it knew set away
// from its default: it loads as it was, with the newer members at their defaults.
TEST(LoadSettings, FileOfTheVersionBeforeLoadsUnchanged) {
  const std::string earlier = R"({"settings":{"away":{"enabled":false,"idle_minutes":9},"character":"cat",)"
                              R"("pet_scale":1.5,"pomodoro":{"break_minutes":7,"work_minutes":40},)"
                              R"("quiet_fullscreen":false,"reminder":{"stretch_enabled":false,"stretch_interval":30,)"
                              R"("stretch_text":"s","water_enabled":false,"water_interval":20,"water_text":"w"},)"
                              R"("slacking":{"blacklist":["x"],"enabled":false,"text":"t"},"sound_enabled":false,)"
                              R"("still_pet":"off","theme":"minimal"}})";
  TempDir dir;
  write_file(dir.path() / "settings.json", earlier);
  JsonStores stores(dir.path());
  Settings want;
  want.away = {false, 9};
  want.character = "cat";
  want.pet_scale = 1.5;
  want.pomodoro.break_minutes = 7;
  want.pomodoro.work_minutes = 40;
  want.quiet_fullscreen = false;
  want.reminder = {false, 20, false, 30, "w", "s"};
  want.slacking = {false, {"x"}, "t"};
  want.sound_enabled = false;
  want.still_pet = "off";
  want.theme = "minimal";
  const Settings loaded = tovika::load_settings(stores);
  EXPECT_EQ(loaded, want);
  EXPECT_EQ(loaded.pomodoro.long_break_every, 0u);
  EXPECT_EQ(loaded.pomodoro.long_break_minutes, 15u);
  EXPECT_EQ(loaded.schedule, tovika::ScheduleConfig{});
  EXPECT_EQ(loaded.language, "system");
  EXPECT_EQ(read_file(dir.path() / "settings.json"), earlier);
}

TEST(LoadSettings, NoDataFolderGivesDefaults) {
  JsonStores stores{std::filesystem::path{}};
  EXPECT_EQ(tovika::load_settings(stores), Settings{});
}

// ---- the file -----------------------------------------------------------------------------

TEST(SaveSettings, DefaultsAreWrittenExactlyLikeThis) {
  TempDir dir;
  JsonStores stores(dir.path() / "com.orvane.app");  // the folder is created by the first save
  ASSERT_TRUE(tovika::save_settings(stores, Settings{}).ok());
  EXPECT_EQ(read_file(dir.path() / "com.orvane.app" / "settings.json"),
            R"({
  "settings": {
    "away": {
      "enabled": true,
      "idle_minutes": 5
    },
    "character": "otter",
    "language": "system",
    "pet_scale": 1.0,
    "pomodoro": {
      "break_minutes": 5,
      "long_break_every": 0,
      "long_break_minutes": 15,
      "work_minutes": 25
    },
    "quiet_fullscreen": true,
    "quiet_in_calls": true,
    "reminder": {
      "stretch_enabled": true,
      "stretch_interval": 45,
      "stretch_text": "起来活动一下吧～",
      "water_enabled": true,
      "water_interval": 60,
      "water_text": "该喝水了～"
    },
    "schedule": {
      "days": [
        "mon",
        "tue",
        "wed",
        "thu",
        "fri"
      ],
      "enabled": false,
      "end": "18:00",
      "start": "09:00"
    },
    "slacking": {
      "blacklist": [
        "bilibili",
        "抖音"
      ],
      "enabled": true,
      "text": "你又在摸鱼！"
    },
    "sound_enabled": true,
    "still_pet": "system",
    "theme": "journal"
  }
})");
}

TEST(SaveSettings, NonAsciiAndEscapedTextsAreWrittenExactlyLikeThis) {
  TempDir dir;
  JsonStores stores(dir.path());
  Settings s;
  s.character = "capybara";
  s.theme = "minimal";
  s.pomodoro.long_break_every = 4;
  s.schedule = {true, {"sat", "sun"}, "22:30", "02:00"};
  s.sound_enabled = false;
  s.pet_scale = 2;
  s.reminder.water_interval = 0;
  s.reminder.water_text = "喝水 💧 \"now\"";
  s.reminder.stretch_text = "back\\slash\ttab\x01";
  s.pomodoro.work_minutes = 18446744073709551615ull;
  s.slacking.enabled = false;
  s.slacking.blacklist = {"微信", " 抖音 ", ""};
  s.slacking.text = "Ünïcödé";
  s.quiet_fullscreen = false;
  s.away = {false, 0};
  s.still_pet = "on";
  s.language = "en";
  ASSERT_TRUE(tovika::save_settings(stores, s).ok());
  EXPECT_EQ(read_file(dir.path() / "settings.json"),
            R"({
  "settings": {
    "away": {
      "enabled": false,
      "idle_minutes": 0
    },
    "character": "capybara",
    "language": "en",
    "pet_scale": 2.0,
    "pomodoro": {
      "break_minutes": 5,
      "long_break_every": 4,
      "long_break_minutes": 15,
      "work_minutes": 18446744073709551615
    },
    "quiet_fullscreen": false,
    "quiet_in_calls": true,
    "reminder": {
      "stretch_enabled": true,
      "stretch_interval": 45,
      "stretch_text": "back\\slash\ttab\u0001",
      "water_enabled": true,
      "water_interval": 0,
      "water_text": "喝水 💧 \"now\""
    },
    "schedule": {
      "days": [
        "sat",
        "sun"
      ],
      "enabled": true,
      "end": "02:00",
      "start": "22:30"
    },
    "slacking": {
      "blacklist": [
        "微信",
        " 抖音 ",
        ""
      ],
      "enabled": false,
      "text": "Ünïcödé"
    },
    "sound_enabled": false,
    "still_pet": "on",
    "theme": "minimal"
  }
})");
  // And it reads back as the same record.
  JsonStores again(dir.path());
  EXPECT_EQ(tovika::load_settings(again), s);
}

// ---- get_settings / set_settings ----------------------------------------------------------

class SetSettingsTest : public tovika::testing::CoreTest {
 protected:
  tovika::Result<Json> set(const Json& arg) { return tovika::set_settings(state_, stores_, host_, clock_, arg); }
  std::string file() { return read_file(dir_.path() / "settings.json"); }
};

TEST_F(SetSettingsTest, UnchangedRecordStillSavesRestartsBothCountdownsAndEmitsOnce) {
  clock_.advance(90s);
  const auto now = clock_.now();
  auto r = set(tovika::settings_to_json(Settings{}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().is_null());
  const auto timers = state_.reminders.read();
  EXPECT_EQ(timers.next_water, now + 60min);
  EXPECT_EQ(timers.next_stretch, now + 45min);
  const auto events = host_.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "settings-changed");
  EXPECT_FALSE(events[0].target.has_value());
  EXPECT_EQ(events[0].payload, tovika::settings_to_json(Settings{}));
  EXPECT_FALSE(file().empty());

  // A second identical call does it all again.
  clock_.advance(10s);
  ASSERT_TRUE(set(tovika::settings_to_json(Settings{})).ok());
  EXPECT_EQ(state_.reminders.read().next_water, now + 10s + 60min);
  EXPECT_EQ(host_.take_events().size(), 1u);
}

TEST_F(SetSettingsTest, ReplacementIsWholeAndZeroIntervalMeansOneMinute) {
  Settings changed;
  changed.character = "cat";
  changed.slacking.enabled = false;
  changed.slacking.blacklist = {"x"};
  ASSERT_TRUE(set(tovika::settings_to_json(changed)).ok());
  // An argument without `slacking` gives the default slacking record, not the previous one;
  // an empty character is stored as given.
  ASSERT_TRUE(set(Json::parse(R"({"character":"","reminder":{"water_interval":0,"stretch_interval":2}})")).ok());
  const Settings live = state_.settings.read();
  EXPECT_EQ(live.slacking, tovika::SlackingConfig{});
  EXPECT_EQ(live.character, "");
  EXPECT_EQ(tovika::get_settings(state_), tovika::settings_to_json(live));
  const auto timers = state_.reminders.read();
  EXPECT_EQ(timers.next_water, clock_.now() + 1min);
  EXPECT_EQ(timers.next_stretch, clock_.now() + 2min);
  // The next start fixes the empty character up.
  JsonStores next_run(dir_.path());
  EXPECT_EQ(tovika::load_settings(next_run).character, "otter");
}

TEST_F(SetSettingsTest, UndecodableArgumentChangesNothing) {
  const auto before_timers = state_.reminders.read();
  for (const char* bad :
       {R"({"reminder":{"water_interval":2.5}})", R"("x")", "null", "[]", R"({"slacking":{"blacklist":[1]}})"}) {
    SCOPED_TRACE(bad);
    auto r = set(Json::parse(bad));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("invalid args `settings` for command `set_settings`: ", 0), 0u) << r.error();
  }
  EXPECT_EQ(state_.settings.read(), Settings{});
  EXPECT_EQ(state_.reminders.read().next_water, before_timers.next_water);
  EXPECT_TRUE(host_.take_events().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.json"));
}

TEST_F(SetSettingsTest, UnknownMembersDisappearAndKeysAreSorted) {
  write_file(dir_.path() / "settings.json", R"({"settings":{"theme":"minimal","legacy":true},"other":1})");
  ASSERT_EQ(tovika::load_settings(stores_).theme, "minimal");
  Json arg = Json::object();
  arg["theme"] = "minimal";
  arg["sound_enabled"] = false;
  arg["character"] = "cat";
  arg["legacy"] = true;
  ASSERT_TRUE(set(arg).ok());
  const std::string text = file();
  EXPECT_EQ(text.find("legacy"), std::string::npos);
  EXPECT_LT(text.find("\"character\""), text.find("\"pet_scale\""));
  EXPECT_LT(text.find("\"pet_scale\""), text.find("\"pomodoro\""));
  // Other keys of the store are kept.
  EXPECT_NE(text.find("\"other\": 1"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
}

// A record that cannot be written still applies and is announced, but the answer says it was not
// kept (a success would have the user believe it survives a restart).
TEST(SetSettings, FailedSaveAppliesTheRecordAndAnswersAnError) {
  TempDir dir;
  // The data folder's place is taken by a regular file: nothing can be written under it.
  write_file(dir.path() / "blocked", "not a folder");
  JsonStores stores(dir.path() / "blocked");
  FakeClock clock;
  RecordingHost host;
  AppState state(Settings{}, tovika::default_stats(clock), tovika::ReminderTimers{});
  Settings s;
  s.theme = "minimal";
  auto r = tovika::set_settings(state, stores, host, clock, tovika::settings_to_json(s));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("the settings apply but were not saved: cannot create ", 0), 0u) << r.error();
  EXPECT_EQ(state.settings.read().theme, "minimal");
  EXPECT_EQ(state.reminders.read().next_water, clock.now() + std::chrono::minutes(60));
  EXPECT_EQ(host.take_events().size(), 1u);
  EXPECT_EQ(read_file(dir.path() / "blocked"), "not a folder");
}

}  // namespace

namespace {

// The page keeps its own copy of the default record (used when get_settings fails); both sides
// are checked against this one file, so the two can never drift apart.
TEST(DefaultSettings, AreTheRecordThePageKeeps) {
  const std::string fixture =
      read_file(std::filesystem::path(TOVIKA_SOURCE_DIR) / "tests/fixtures/default-settings.json");
  ASSERT_FALSE(fixture.empty()) << "tests/fixtures/default-settings.json is missing";
  const Json core = tovika::settings_to_json(Settings{});
  EXPECT_EQ(tovika::StoreJson::parse(fixture), tovika::to_store_json(core));
  // Written exactly as the store writes it, so a reader can compare the text as well.
  std::string text = fixture;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  EXPECT_EQ(text, tovika::store_file_text(tovika::to_store_json(core)));
}

}  // namespace
