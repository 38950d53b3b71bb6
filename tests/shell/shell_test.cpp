// The page protocol without a display: fake windows, a hand-driven executor and recording
// facilities around the real Shell.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <limits>
#include <set>
#include <thread>

#include "features/app_state.h"
#include "core/json_store.h"
#include "platform/process.h"
#include "shell/base64.h"
#include "shell/plugins/window/window_plugin.h"
#include "support/fakes.h"

namespace tovika::shell {
namespace {

using namespace std::chrono_literals;
using tovika::testing::FakeAutostart;
using tovika::testing::FakeClock;
using tovika::testing::TempDir;

class Log {
 public:
  void add(std::string s) {
    std::lock_guard l(m_);
    entries_.push_back(std::move(s));
  }
  std::vector<std::string> take() {
    std::lock_guard l(m_);
    return std::exchange(entries_, {});
  }

 private:
  std::mutex m_;
  std::vector<std::string> entries_;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(std::string label, Log& log) : label_(std::move(label)), log_(log) {}
  const std::string& label() const override { return label_; }
  bool is_visible() const override { return visible; }
  void show() override { visible = true, rec("show"); }
  void hide() override { visible = false, rec("hide"); }
  void unminimize() override { rec("unminimize"); }
  void focus() override { rec("focus"); }
  Status start_dragging() override {
    rec("drag");
    return ok_status();
  }
  void set_size(int w, int h) override { rec("size " + std::to_string(w) + "x" + std::to_string(h)); }
  void set_keep_above(bool on) override { rec(on ? "above on" : "above off"); }
  void assert_topmost() override { rec("topmost"); }
  void set_ignore_cursor_events(bool on) override { rec(on ? "ignore on" : "ignore off"); }
  void set_hit_rects(const std::vector<HitRect>& rects) override {
    std::string s = "hit";
    for (const auto& r : rects)
      s += " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
    rec(s);
  }
  void set_skip_taskbar(bool skip) override { rec(skip ? "skip on" : "skip off"); }
  void set_title(const std::string& t) override { title = t; }
  double scale_factor() const override { return 2; }
  std::pair<int, int> inner_size() const override { return {640, 720}; }
  Status popup_menu(const std::vector<MenuEntry>& items, MenuCallback cb) override {
    rec("menu " + std::to_string(items.size()));
    menu_callback = std::move(cb);
    return ok_status();
  }
  void run_script(const std::string& js) override { rec("script " + js); }
  void choose_save_path(const SaveDialogRequest& r, SavePathCallback done) override {
    std::string s = "save " + r.title + " | " + r.file_name;
    for (const auto& f : r.filters) {
      s += " | " + f.name;
      for (const auto& p : f.patterns) s += " " + p;
    }
    rec(s);
    save_callback = std::move(done);
  }

  bool visible = true;
  SavePathCallback save_callback;
  std::string title;  // kept apart from the log: the shell titles the windows as delivery starts
  MenuCallback menu_callback;

 private:
  void rec(const std::string& what) { log_.add(label_ + ": " + what); }
  std::string label_;
  Log& log_;
};

// Main-thread work and tasks queue up until the test runs them; posts may come from any thread.
class ManualExecutor final : public Executor {
 public:
  void post_main(std::function<void()> fn) override {
    std::lock_guard l(m_);
    main_.push_back(std::move(fn));
  }
  void run_task(std::function<void()> fn) override {
    std::lock_guard l(m_);
    tasks_.push_back(std::move(fn));
  }
  // Runs queued work of one kind (including work queued while running) until none is left.
  int run_main() { return drain(main_); }
  int run_tasks() { return drain(tasks_); }
  void run_all() {
    while (run_tasks() + run_main() > 0) {}
  }

 private:
  int drain(std::deque<std::function<void()>>& q) {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard l(m_);
        if (q.empty()) return n;
        fn = std::move(q.front());
        q.pop_front();
      }
      fn();
      ++n;
    }
  }
  std::mutex m_;
  std::deque<std::function<void()>> main_, tasks_;
};

class FakeFacilities final : public Facilities {
 public:
  explicit FakeFacilities(Log& log) : log_(log) {}
  Status create_tray(const TrayRequest& r, MenuCallback cb) override {
    log_.add("tray " + r.id + " " + r.tooltip + " items=" + std::to_string(r.menu.size()) +
             (r.default_icon ? " icon" : " no-icon") + (r.menu_on_left_click ? " left" : ""));
    tray_callback = std::move(cb);
    return ok_status();
  }
  Status update_tray(const TrayRequest& r) override {
    std::string s = "tray update " + r.id + " " + r.tooltip;
    for (const auto& e : r.menu) s += " " + e.id + "=" + e.text;
    log_.add(s);
    if (r.id != "tray") return Error{"no tray icon " + r.id};
    return ok_status();
  }
  std::optional<IconImage> default_window_icon() override { return icon; }
  Status open_url(const std::string& url) override {
    log_.add("open " + url);
    return ok_status();
  }
  Autostart& autostart() override { return autostart_; }
  void exit(int code) override { log_.add("exit " + std::to_string(code)); }

  std::optional<IconImage> icon;
  MenuCallback tray_callback;
  FakeAutostart autostart_;

 private:
  Log& log_;
};

// Application commands of the test: one inline, one task, one that throws.
const std::vector<Command>& test_commands() {
  static const std::vector<Command> commands{
      {"echo", RunOn::Inline, [](CommandContext&, const Json& args) -> Result<Json> { return args; }},
      {"slow_echo", RunOn::Task, [](CommandContext&, const Json& args) -> Result<Json> { return args; }},
      {"refuse", RunOn::Inline, [](CommandContext&, const Json&) -> Result<Json> { return Error{"refused"}; }},
      {"explode", RunOn::Inline,
       [](CommandContext&, const Json&) -> Result<Json> { throw std::runtime_error("boom"); }},
  };
  return commands;
}

const Command* lookup(std::string_view name) {
  for (const auto& c : test_commands())
    if (c.name == name) return &c;
  return nullptr;
}

// The plugins the program registers where it is assembled.
PluginRegistry program_plugins() {
  PluginRegistry plugins;
  window_plugin::register_plugin(plugins);
  return plugins;
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest()
      : facilities(log),
        shell(executor, facilities, lookup, program_plugins()),
        main_window("main", log),
        pref_window("preference", log),
        stores(dir.path()),
        state(Settings{}, StatsData{}, ReminderTimers{}) {
    shell.add_window(main_window);
    shell.add_window(pref_window);
    shell.start_delivery(CommandContext{state, shell, clock, stores, platform::system_process()});
  }

  // Sends one message and runs everything it queued; answers the reply (null when none came).
  Json call(const Json& message, Window* caller) {
    std::optional<Json> answer;
    shell.handle_message(caller, message, [&](Json r) { answer = std::move(r); });
    executor.run_all();
    return answer.value_or(Json(nullptr));
  }
  Json call(const std::string& cmd, Json args = Json::object()) {
    return call(Json{{"cmd", cmd}, {"args", args}}, &main_window);
  }

  static std::string error_of(const Json& reply) {
    if (!reply.is_object() || reply.value("ok", true)) return "(no error: " + reply.dump() + ")";
    return reply["error"].get<std::string>();
  }

  Log log;
  ManualExecutor executor;
  FakeFacilities facilities;
  Shell shell;
  FakeWindow main_window;
  FakeWindow pref_window;
  TempDir dir;
  JsonStores stores;
  FakeClock clock;
  AppState state;
};

TEST(PermissionSet, GrantsEveryOperationOfTheProtocolTable) {
  const char* allowed[] = {"plugin:custom-window|show_window",
                           "plugin:custom-window|hide_window",
                           "plugin:custom-window|set_always_on_top",
                           "plugin:custom-window|set_taskbar_visibility",
                           "shell:window.is_visible",
                           "shell:window.show",
                           "shell:window.hide",
                           "shell:window.set_focus",
                           "shell:window.unminimize",
                           "shell:window.close",
                           "shell:window.start_dragging",
                           "shell:window.set_size",
                           "shell:window.set_always_on_top",
                           "shell:window.set_ignore_cursor_events",
                           "shell:window.scale_factor",
                           "shell:window.inner_size",
                           "shell:app.name",
                           "shell:app.version",
                           "shell:app.identifier",
                           "shell:app.default_window_icon",
                           "shell:menu.popup",
                           "shell:tray.new",
                           "shell:tray.update",
                           "shell:autostart.enable",
                           "shell:autostart.disable",
                           "shell:autostart.is_enabled",
                           "shell:opener.open_url",
                           "shell:process.exit",
                           "shell:event.emit",
                           "shell:window.set_hit_rects",
                           "shell:dialog.save"};
  const PermissionSet set = app_permission_set(program_plugins());
  EXPECT_TRUE(set.unknown_ids().empty());
  for (const char* cmd : allowed) EXPECT_TRUE(set.permits(cmd)) << cmd;
}

// Every operation the permission set knows has a handler, and every handler is granted: an
// operation granted with no handler (or a handler the pages can never reach) is a configuration
// fault.
TEST(PermissionSet, KnowsExactlyTheOperationsTheShellAndItsPluginHandle) {
  std::set<std::string> known;
  const PluginRegistry plugins = program_plugins();
  for (const auto& p : known_permissions(plugins)) {
    known.insert(p.allow.begin(), p.allow.end());
    known.insert(p.deny.begin(), p.deny.end());
  }
  std::set<std::string> handled;
  for (const auto& name : Shell::operation_names()) handled.insert(name);
  for (auto name : window_plugin::command_names())
    handled.insert(std::string(window_plugin::kCommandPrefix) + std::string(name));
  EXPECT_EQ(known, handled);
  const PermissionSet set = app_permission_set(plugins);
  for (const auto& op : handled) EXPECT_TRUE(set.permits(op)) << op;
}

TEST(PermissionSet, RefusesWhatItDoesNotGrant) {
  const char* refused[] = {"shell:process.restart",
                           "shell:window.set_position",
                           "shell:window.destroy",
                           "plugin:custom-window|destroy",
                           "plugin:other|show_window",
                           "plugin:custom-window",
                           "shell:",
                           "shell:window.show ",
                           "SHELL:window.show",
                           "get_settings"};
  const PermissionSet set = app_permission_set(program_plugins());
  for (const char* cmd : refused) EXPECT_FALSE(set.permits(cmd)) << cmd;
}

TEST(PermissionSet, DenyWinsOverAllowAndSetsExpand) {
  std::vector<Permission> known{
      {"p:allow-a", {"a"}, {}, {}},
      {"p:deny-a", {}, {"a"}, {}},
      {"p:allow-b", {"b"}, {}, {}},
      {"p:default", {}, {}, {"p:allow-a", "p:allow-b"}},
  };
  PermissionSet defaults(known, {"p:default"});
  EXPECT_TRUE(defaults.permits("a"));
  EXPECT_TRUE(defaults.permits("b"));
  PermissionSet denied(known, {"p:default", "p:deny-a"});
  EXPECT_FALSE(denied.permits("a"));
  EXPECT_TRUE(denied.permits("b"));
  PermissionSet typo(known, {"p:defualt"});
  EXPECT_FALSE(typo.permits("a"));
  EXPECT_EQ(typo.unknown_ids(), std::vector<std::string>{"p:defualt"});
}

TEST(PermissionSet, PluginDeclaresAllowAndDenyPerCommandAndADefaultOfTheAllows) {
  std::set<std::string> ids;
  for (const auto& p : known_permissions(program_plugins())) ids.insert(p.id);
  for (const char* c : {"show-window", "hide-window", "set-always-on-top", "set-taskbar-visibility"}) {
    EXPECT_TRUE(ids.count(std::string("custom-window:allow-") + c)) << c;
    EXPECT_TRUE(ids.count(std::string("custom-window:deny-") + c)) << c;
  }
  EXPECT_TRUE(ids.count("custom-window:default"));
}

TEST(PluginRegistry, FindsThePluginACallNamesAndItsBareCommand) {
  PluginRegistry plugins;
  plugins.add(Plugin{"probe", {"ping"}, {}, {}, nullptr});
  plugins.add(Plugin{"probe-two", {"ping"}, {}, {}, nullptr});
  const struct {
    const char* cmd;
    const char* plugin;  // null: no plugin
    const char* command;
  } cases[] = {
      {"plugin:probe|ping", "probe", "ping"},
      {"plugin:probe-two|ping", "probe-two", "ping"},
      {"plugin:probe|", "probe", ""},
      {"plugin:probe|a|b", "probe", "a|b"},
      {"plugin:probe", nullptr, ""},
      {"plugin:prob|ping", nullptr, ""},
      {"plugin:probe-three|ping", nullptr, ""},
      {"shell:probe|ping", nullptr, ""},
      {"plugin:custom-window|show_window", nullptr, ""},
  };
  for (const auto& c : cases) {
    const auto found = plugins.find(c.cmd);
    if (!c.plugin) {
      EXPECT_EQ(found.plugin, nullptr) << c.cmd;
      continue;
    }
    ASSERT_NE(found.plugin, nullptr) << c.cmd;
    EXPECT_EQ(found.plugin->name, c.plugin) << c.cmd;
    EXPECT_EQ(found.command, c.command) << c.cmd;
  }
}

// A plugin of the test's own, handed to the shell as the program hands over its plugins: its calls
// reach it on the worker pool with their caller, only as far as its default permissions allow, and
// a plugin nobody registered is not there at all.
TEST(PluginRegistry, ARegisteredPluginIsCalledThroughTheShellWithinItsPermissions) {
  Log log;
  ManualExecutor executor;
  FakeFacilities facilities(log);
  FakeWindow main_window("main", log);
  std::vector<std::string> calls;
  PluginRegistry plugins;
  plugins.add(Plugin{"probe",
                     {"ping", "boom", "hidden"},
                     {{"allow-ping", "ping", true}, {"allow-boom", "boom", true}, {"allow-hidden", "hidden", true}},
                     {"allow-ping", "allow-boom"},
                     [&calls](std::string_view command, const Json& args, const PluginCall& call) -> Result<Json> {
                       calls.push_back(std::string(command) + " " + (call.caller ? call.caller->label() : "-"));
                       if (command == "boom") throw std::runtime_error("bang");
                       return args.value("n", Json(nullptr));
                     }});
  Shell shell(executor, facilities, lookup, std::move(plugins));
  shell.add_window(main_window);
  TempDir dir;
  JsonStores stores(dir.path());
  FakeClock clock;
  AppState state(Settings{}, StatsData{}, ReminderTimers{});
  shell.start_delivery(CommandContext{state, shell, clock, stores, platform::system_process()});

  std::optional<Json> answer;
  shell.handle_message(&main_window, Json{{"cmd", "plugin:probe|ping"}, {"args", {{"n", 1}}}},
                       [&](Json r) { answer = r; });
  EXPECT_TRUE(calls.empty()) << "a plugin command ran on the main thread";
  EXPECT_EQ(executor.run_tasks(), 1);
  EXPECT_FALSE(answer);
  executor.run_main();
  EXPECT_EQ(answer, ok_reply(1));

  const struct {
    Window* caller;
    const char* cmd;
    Json reply;
  } cases[] = {
      {nullptr, "plugin:probe|ping", ok_reply(nullptr)},
      {&main_window, "plugin:probe|boom", error_reply("plugin:probe|boom failed: bang")},
      {&main_window, "plugin:probe|hidden", error_reply("plugin:probe|hidden not allowed by the permission set")},
      {&main_window, "plugin:probe|other", error_reply("plugin:probe|other not allowed by the permission set")},
      {&main_window, "plugin:custom-window|show_window",
       error_reply("plugin:custom-window|show_window not allowed by the permission set")},
  };
  for (const auto& c : cases) {
    answer.reset();
    shell.handle_message(c.caller, Json{{"cmd", c.cmd}}, [&](Json r) { answer = r; });
    executor.run_all();
    EXPECT_EQ(answer, c.reply) << c.cmd;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"ping main", "ping -", "boom main"}));
  EXPECT_TRUE(shell.permissions().permits("plugin:probe|ping"));
  EXPECT_FALSE(shell.permissions().permits("plugin:probe|hidden"));
  EXPECT_TRUE(log.take().empty());
}

TEST_F(ShellTest, MalformedMessagesAreAnsweredAndNeverReachAHandler) {
  const Json messages[] = {Json(nullptr),  Json(42),         Json("echo"),           Json::array({"echo"}),
                           Json::object(), Json{{"cmd", 7}}, Json{{"cmd", nullptr}}, Json{{"command", "echo"}}};
  for (const auto& m : messages) EXPECT_EQ(error_of(call(m, &main_window)), "malformed message") << m.dump();

  // Text that is not JSON, and JSON nested deeper than any real message (a million levels would
  // overflow the stack if it were copied or printed).
  const std::string texts[] = {"{\"cmd\": \"echo\"", "{\"cmd\": \"echo\", \"args\": " + std::string(1000000, '[') +
                                                         std::string(1000000, ']') + "}"};
  for (const auto& text : texts) {
    std::optional<Json> answer;
    shell.handle_message_text(&main_window, text, [&](Json r) { answer = r; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(error_of(*answer), "malformed message");
  }
  EXPECT_TRUE(log.take().empty());
}

TEST_F(ShellTest, ErrorsOfTheShellItself) {
  struct Case {
    const char* cmd;
    Json args;
    const char* error;
  } cases[] = {
      {"no_such_command", Json::object(), "unknown command no_such_command"},
      {"Echo", Json::object(), "unknown command Echo"},
      {"shell:process.restart", Json::object(), "shell:process.restart not allowed by the permission set"},
      {"plugin:custom-window|maximize", Json::object(),
       "plugin:custom-window|maximize not allowed by the permission set"},
      {"plugin:custom-window|set_taskbar_visibility", Json::object(),
       "invalid args `visible` for command `set_taskbar_visibility`: command set_taskbar_visibility missing "
       "required key visible"},
      {"plugin:custom-window|set_taskbar_visibility", Json{{"visible", "yes"}},
       "invalid args `visible` for command `set_taskbar_visibility`: expected a boolean, found a string"},
      {"plugin:custom-window|set_always_on_top", Json{{"alwaysOnTop", 1}},
       "invalid args `alwaysOnTop` for command `set_always_on_top`: expected a boolean, found an integer"},
      {"plugin:custom-window|set_always_on_top", Json{{"always_on_top", true}},
       "invalid args `alwaysOnTop` for command `set_always_on_top`: command set_always_on_top missing required key "
       "alwaysOnTop"},
      {"shell:window.set_size", Json{{"width", 300}},
       "invalid args `height` for command `shell:window.set_size`: command shell:window.set_size missing required "
       "key height"},
      {"shell:window.set_size", Json{{"width", -3}, {"height", 10}},
       "invalid args `width` for command `shell:window.set_size`: expected a size between 1 and 16384"},
      {"shell:window.set_ignore_cursor_events", Json{{"ignore", "true"}},
       "invalid args `ignore` for command `shell:window.set_ignore_cursor_events`: expected a boolean, found a "
       "string"},
      {"shell:process.exit", Json{{"code", 1.5}},
       "invalid args `code` for command `shell:process.exit`: expected an integer, found a number"},
      {"shell:process.exit", Json{{"code", 1ll << 40}},
       "invalid args `code` for command `shell:process.exit`: integer out of range"},
      {"shell:menu.popup", Json{{"items", "x"}},
       "invalid args `items` for command `shell:menu.popup`: expected an array of {id, text}"},
      {"shell:menu.popup", Json{{"items", Json::array({Json{{"id", "a"}}})}},
       "invalid args `items` for command `shell:menu.popup`: every item must be an object with string `id` and "
       "`text`"},
      {"shell:tray.new", Json{{"id", "tray"}, {"icon", "custom.png"}},
       "invalid args `icon` for command `shell:tray.new`: expected \"default\" or nothing"},
      {"shell:tray.update", Json{{"menu", Json::array()}},
       "invalid args `id` for command `shell:tray.update`: command shell:tray.update missing required key id"},
      {"shell:tray.update", Json{{"id", "tray"}, {"tooltip", 3}},
       "invalid args `tooltip` for command `shell:tray.update`: expected a string, found an integer"},
      {"shell:tray.update", Json{{"id", "tray"}, {"menu", Json::array({Json{{"text", "Quit"}}})}},
       "invalid args `menu` for command `shell:tray.update`: every item must be an object with string `id` and "
       "`text`"},
      {"shell:event.emit", Json{{"payload", 1}},
       "invalid args `event` for command `shell:event.emit`: command shell:event.emit missing required key event"},
      {"shell:opener.open_url", Json::object(),
       "invalid args `url` for command `shell:opener.open_url`: command shell:opener.open_url missing required key "
       "url"},
      {"refuse", Json::object(), "refused"},
      {"explode", Json::object(), "explode failed: boom"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(call(c.cmd, c.args)), c.error) << c.cmd << " " << c.args.dump();
  // None of them did anything to a window, the tray, the process or the events.
  EXPECT_TRUE(log.take().empty());
}

// The save dialog answers when the user does: the reply waits for the window's dialog and carries
// the chosen path, null for a cancel, or the window's error.
TEST_F(ShellTest, SaveDialogRepliesWhenTheUserAnswers) {
  const Json args{{"title", "Export"},
                  {"name", "stats.csv"},
                  {"filters", Json::array({Json{{"name", "CSV"}, {"patterns", {"*.csv"}}},
                                           Json{{"name", "JSON"}, {"patterns", {"*.json", "*.JSON"}}}})}};
  struct Case {
    const char* name;
    Result<std::optional<std::string>> answer;
    Json reply;
  } cases[] = {
      {"chosen", std::optional<std::string>("/home/u/月报.csv"), Json{{"ok", true}, {"value", "/home/u/月报.csv"}}},
      {"cancelled", std::optional<std::string>(), Json{{"ok", true}, {"value", nullptr}}},
      {"no dialog", Error{"no portal"}, Json{{"ok", false}, {"error", "no portal"}}},
  };
  for (auto& c : cases) {
    std::optional<Json> answer;
    shell.handle_message(&pref_window, Json{{"cmd", "shell:dialog.save"}, {"args", args}},
                         [&](Json r) { answer = std::move(r); });
    executor.run_all();
    EXPECT_EQ(log.take(),
              std::vector<std::string>{"preference: save Export | stats.csv | CSV *.csv | JSON *.json *.JSON"})
        << c.name;
    EXPECT_FALSE(answer) << c.name << ": replied before the user answered";
    ASSERT_TRUE(pref_window.save_callback) << c.name;
    std::exchange(pref_window.save_callback, nullptr)(c.answer);
    EXPECT_EQ(answer.value_or(Json("no reply")), c.reply) << c.name;
  }
  // Without filters the dialog offers every file; from no window there is no dialog.
  call("shell:dialog.save", Json{{"title", "T"}, {"name", "a.csv"}});
  EXPECT_EQ(log.take(), std::vector<std::string>{"main: save T | a.csv"});
  EXPECT_EQ(error_of(call(Json{{"cmd", "shell:dialog.save"}, {"args", args}}, nullptr)), kNotAWindowError);
}

TEST_F(ShellTest, SaveDialogArgumentsAreChecked) {
  const std::string cmd = "shell:dialog.save";
  const std::string shape = "expected an array of {name: string, patterns: [\"*.ext\", …]}";
  auto with = [](Json filters) { return Json{{"title", "T"}, {"name", "a.csv"}, {"filters", filters}}; };
  auto filter = [](Json patterns) { return Json{{"name", "CSV"}, {"patterns", patterns}}; };
  struct Bad {
    Json args;
    std::string key, reason;
  } bad[] = {
      {Json{{"name", "a.csv"}}, "title", "command " + cmd + " missing required key title"},
      {Json{{"title", "T"}}, "name", "command " + cmd + " missing required key name"},
      {Json{{"title", "T"}, {"name", 3}}, "name", "expected a string, found an integer"},
      {Json{{"title", "T"}, {"name", ""}}, "name", "expected a file name without a folder"},
      {Json{{"title", "T"}, {"name", "../a.csv"}}, "name", "expected a file name without a folder"},
      {Json{{"title", "T"}, {"name", "dir\\a.csv"}}, "name", "expected a file name without a folder"},
      {Json{{"title", "T"}, {"name", ".."}}, "name", "expected a file name without a folder"},
      {with("*.csv"), "filters", shape},
      {with(Json::array({filter(Json::array())})), "filters", shape},
      {with(Json::array({filter({"csv"})})), "filters", shape},
      {with(Json::array({filter({"*.c;*.h"})})), "filters", shape},
      {with(Json::array({filter({"*.csv", 1})})), "filters", shape},
      {with(Json::array({Json{{"patterns", {"*.csv"}}}})), "filters", shape},
      {with(Json(std::vector<Json>(9, filter({"*.csv"})))), "filters", shape},
  };
  for (const auto& b : bad)
    EXPECT_EQ(error_of(call(cmd, b.args)), "invalid args `" + b.key + "` for command `" + cmd + "`: " + b.reason)
        << b.args.dump();
  EXPECT_TRUE(log.take().empty());
}

// The rectangles of the pet's parts: strict about their form, lenient about where they lie (rounded
// out to whole pixels, clipped to the window's 320 × 360 logical pixels, the wholly outside dropped).
TEST_F(ShellTest, HitRectsAreCheckedRoundedOutAndClippedToTheWindow) {
  const std::string cmd = "shell:window.set_hit_rects";
  auto rect = [](Json x, Json y, Json w, Json h) { return Json{{"x", x}, {"y", y}, {"width", w}, {"height", h}}; };
  const std::string form = "every rectangle must be an object with numbers x, y, width, height";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Bad {
    Json args;
    std::string reason;
  } bad[] = {
      {Json::object(), "command " + cmd + " missing required key rects"},
      {Json{{"rects", nullptr}}, "command " + cmd + " missing required key rects"},
      {Json{{"rects", rect(0, 0, 1, 1)}}, "expected an array of {x, y, width, height}"},
      {Json{{"rects", "0,0,10,10"}}, "expected an array of {x, y, width, height}"},
      {Json{{"rects", Json::array({Json::array({0, 0, 10, 10})})}}, form},
      {Json{{"rects", Json::array({rect("0", 0, 10, 10)})}}, form},
      {Json{{"rects", Json::array({rect(0, 0, 10, true)})}}, form},
      {Json{{"rects", Json::array({Json{{"x", 0}, {"y", 0}, {"width", 10}}})}}, form},
      {Json{{"rects", Json::array({rect(nan, 0, 10, 10)})}}, form},
      {Json{{"rects", Json::array({rect(0, 0, inf, 10)})}}, form},
      {Json{{"rects", Json::array({rect(0, 0, 10, 10), rect(0, 0, 10, -inf)})}}, form},
      {Json{{"rects", Json::array({rect(0, 0, -1, 10)})}}, "width and height must not be negative"},
      {Json{{"rects", Json::array({rect(5, 5, 10, -0.5)})}}, "width and height must not be negative"},
      {Json{{"rects", Json(std::vector<Json>(17, rect(0, 0, 1, 1)))}}, "expected at most 16 rectangles"},
  };
  for (const auto& b : bad)
    EXPECT_EQ(error_of(call(cmd, b.args)), "invalid args `rects` for command `" + cmd + "`: " + b.reason)
        << b.args.dump();
  EXPECT_TRUE(log.take().empty());  // a refused set changes nothing

  struct Good {
    Json rects;
    const char* applied;
  } good[] = {
      {Json::array({rect(100, 200, 120, 110)}), "main: hit 100,200 120x110"},
      {Json::array({rect(10.5, 20.25, 9.6, 0.5), rect(0, 0, 0, 0)}), "main: hit 10,20 11x1"},
      {Json::array({rect(-40, -1e6, 1e300, 1e300)}), "main: hit 0,0 320x360"},
      {Json::array({rect(300, 350, 100, 100), rect(400, 0, 10, 10), rect(-20, 0, 20, 10)}), "main: hit 300,350 20x10"},
      {Json(std::vector<Json>(16, rect(1, 2, 3, 4))), nullptr},
      {Json::array(), "main: hit"},
  };
  for (const auto& g : good) {
    EXPECT_EQ(call(cmd, Json{{"rects", g.rects}}), ok_reply(nullptr)) << g.rects.dump();
    auto entries = log.take();
    ASSERT_EQ(entries.size(), 1u);
    if (g.applied) {
      EXPECT_EQ(entries[0], g.applied);
    }
  }
}

TEST_F(ShellTest, ArgumentsThatAreNotAnObjectReadAsEmpty) {
  for (const Json& args : {Json(nullptr), Json(3), Json::array({1})}) {
    EXPECT_EQ(call(Json{{"cmd", "echo"}, {"args", args}}, &main_window), ok_reply(Json::object())) << args.dump();
  }
  EXPECT_EQ(call(Json{{"cmd", "echo"}}, &main_window), ok_reply(Json::object()));
}

TEST_F(ShellTest, InlineCommandsAnswerBeforeTheDeliveryReturns) {
  std::optional<Json> answer;
  shell.handle_message(&main_window, Json{{"cmd", "echo"}, {"args", {{"n", 1}}}}, [&](Json r) { answer = r; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, ok_reply(Json{{"n", 1}}));
}

TEST_F(ShellTest, TaskCommandsRunOnTheWorkerPoolAndAnswerOnTheMainThread) {
  std::optional<Json> answer;
  shell.handle_message(&main_window, Json{{"cmd", "slow_echo"}, {"args", {{"n", 2}}}}, [&](Json r) { answer = r; });
  EXPECT_FALSE(answer);
  EXPECT_EQ(executor.run_main(), 0);  // nothing for the main thread until the task ran
  EXPECT_EQ(executor.run_tasks(), 1);
  EXPECT_FALSE(answer);  // the task posted its answer; the main thread delivers it
  EXPECT_EQ(executor.run_main(), 1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, ok_reply(Json{{"n", 2}}));
}

TEST(ShellDelivery, CallsBeforeAppStateIsPlacedWaitAndKeepTheirOrder) {
  Log log;
  ManualExecutor executor;
  FakeFacilities facilities(log);
  Shell shell(executor, facilities, lookup);
  FakeWindow main_window("main", log);
  shell.add_window(main_window);
  std::vector<Json> answers;
  for (int i = 0; i < 3; ++i)
    shell.handle_message(&main_window, Json{{"cmd", "echo"}, {"args", {{"i", i}}}},
                         [&](Json r) { answers.push_back(r); });
  shell.handle_message(&main_window, Json{{"cmd", "shell:window.hide"}}, [&](Json r) { answers.push_back(r); });
  // A malformed message is answered at once: there is nothing to wait for.
  shell.handle_message(&main_window, Json(1), [&](Json r) { answers.push_back(r); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], error_reply("malformed message"));
  EXPECT_TRUE(log.take().empty());

  TempDir dir;
  JsonStores stores(dir.path());
  FakeClock clock;
  AppState state(Settings{}, StatsData{}, ReminderTimers{});
  shell.start_delivery(CommandContext{state, shell, clock, stores, platform::system_process()});
  executor.run_all();
  ASSERT_EQ(answers.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(answers[1 + i], ok_reply(Json{{"i", i}}));
  EXPECT_EQ(answers[4], ok_reply(nullptr));
  EXPECT_EQ(log.take(), std::vector<std::string>{"main: hide"});
}

TEST_F(ShellTest, EventsReachTheTargetWindowOrAllOfThem) {
  shell.emit("pomodoro-tick", Json{{"phase", "work"}, {"remaining_secs", 59}}, "main");
  shell.emit("settings-changed", Json{{"theme", "minimal"}}, std::nullopt);
  shell.emit("reminder-fired", Json::object(), "nobody");
  EXPECT_TRUE(log.take().empty());  // delivered on the main thread only
  executor.run_main();
  const std::string tick =
      "script window.__TOVIKA__&&window.__TOVIKA__.dispatch&&window.__TOVIKA__.dispatch(\"pomodoro-tick\","
      "{\"phase\":\"work\",\"remaining_secs\":59});";
  const std::string changed =
      "script window.__TOVIKA__&&window.__TOVIKA__.dispatch&&window.__TOVIKA__.dispatch(\"settings-changed\","
      "{\"theme\":\"minimal\"});";
  EXPECT_EQ(log.take(), (std::vector<std::string>{"main: " + tick, "main: " + changed, "preference: " + changed}));
}

TEST_F(ShellTest, EventsFromBackgroundThreadsAreMarshalledToTheMainThread) {
  std::thread([&] { shell.emit("slacking-detected", Json{{"app_name", "x</script>\u2028"}}, "main"); }).join();
  EXPECT_TRUE(log.take().empty());
  executor.run_main();
  auto entries = log.take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("dispatch(\"slacking-detected\",{\"app_name\":\"x</script>"), std::string::npos);
}

TEST_F(ShellTest, PageEmitGoesThroughTheSameTargeting) {
  EXPECT_EQ(call("shell:event.emit", Json{{"event", "ping"}, {"payload", 1}, {"target", "preference"}}),
            ok_reply(nullptr));
  auto entries = log.take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].rfind("preference: script", 0), 0u);
}

TEST_F(ShellTest, PluginAndWindowOperationsNeedACallingWebviewWindow) {
  for (const char* cmd :
       {"plugin:custom-window|show_window", "plugin:custom-window|hide_window", "shell:window.hide",
        "shell:window.is_visible", "shell:window.start_dragging", "shell:menu.popup", "shell:tray.new"})
    EXPECT_EQ(error_of(call(Json{{"cmd", cmd}, {"args", {{"items", Json::array()}, {"id", "t"}}}}, nullptr)),
              "current webview is not a WebviewWindow")
        << cmd;
  EXPECT_EQ(error_of(call(Json{{"cmd", "plugin:custom-window|set_taskbar_visibility"}, {"args", {{"visible", true}}}},
                          nullptr)),
            "current webview is not a WebviewWindow");
  EXPECT_TRUE(log.take().empty());
  // Operations that are not about a window still work.
  EXPECT_EQ(call(Json{{"cmd", "shell:app.name"}}, nullptr), ok_reply("Tovika"));
}

TEST_F(ShellTest, PluginCommandsActOnTheCallingWindowAsTasks) {
  std::optional<Json> answer;
  shell.handle_message(&pref_window, Json{{"cmd", "plugin:custom-window|show_window"}}, [&](Json r) { answer = r; });
  EXPECT_FALSE(answer);
  executor.run_tasks();
  executor.run_main();
  EXPECT_EQ(answer, ok_reply(nullptr));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"preference: show", "preference: unminimize", "preference: focus"}));

  EXPECT_EQ(call(Json{{"cmd", "plugin:custom-window|hide_window"}}, &main_window), ok_reply(nullptr));
  EXPECT_EQ(
      call(Json{{"cmd", "plugin:custom-window|set_taskbar_visibility"}, {"args", {{"visible", true}}}}, &main_window),
      ok_reply(nullptr));
  EXPECT_EQ(
      call(Json{{"cmd", "plugin:custom-window|set_taskbar_visibility"}, {"args", {{"visible", false}}}}, &pref_window),
      ok_reply(nullptr));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"main: hide", "main: skip off", "preference: skip on"}));
}

TEST_F(ShellTest, TwoStartsRunOneKeeperAndAClearEndsIt) {
  auto on = Json{{"cmd", "plugin:custom-window|set_always_on_top"}, {"args", {{"alwaysOnTop", true}}}};
  auto off = Json{{"cmd", "plugin:custom-window|set_always_on_top"}, {"args", {{"alwaysOnTop", false}}}};
  EXPECT_EQ(call(on, &main_window), ok_reply(nullptr));
  EXPECT_EQ(call(on, &main_window), ok_reply(nullptr));
  // From the other window while the keeper runs: nothing changes for it.
  EXPECT_EQ(call(on, &pref_window), ok_reply(nullptr));
  EXPECT_EQ(shell.keeper().started_count(), 1);
  EXPECT_TRUE(shell.keeper().flag());

  // The keeper asserts the window it was started for, through the main thread, again and again.
  auto deadline = std::chrono::steady_clock::now() + 2s;
  int passes = 0;
  while (passes < 3 && std::chrono::steady_clock::now() < deadline) {
    executor.run_main();
    for (const auto& e : log.take()) {
      EXPECT_EQ(e, "main: topmost");
      ++passes;
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(passes, 3);

  EXPECT_EQ(call(off, &main_window), ok_reply(nullptr));
  EXPECT_FALSE(shell.keeper().flag());
  EXPECT_FALSE(shell.keeper().thread_running());
  auto after = log.take();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "main: above off");  // nothing of the keeper comes after the clearing
  std::this_thread::sleep_for(40ms);
  executor.run_main();
  EXPECT_TRUE(log.take().empty());

  // A clear without a keeper just takes the calling window out of the top band.
  EXPECT_EQ(call(off, &pref_window), ok_reply(nullptr));
  EXPECT_EQ(log.take(), std::vector<std::string>{"preference: above off"});
  EXPECT_EQ(shell.keeper().started_count(), 1);
}

TEST_F(ShellTest, CloseRuleHidesAndGivesThePetItsMouseBackWhenThePreferencesClose) {
  shell.close_requested(pref_window);
  executor.run_all();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"preference: hide", "main: ignore off"}));
  shell.close_requested(main_window);
  executor.run_all();
  EXPECT_EQ(log.take(), std::vector<std::string>{"main: hide"});
  EXPECT_EQ(call(Json{{"cmd", "shell:window.close"}}, &pref_window), ok_reply(nullptr));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"preference: hide", "main: ignore off"}));
}

TEST_F(ShellTest, RevealRunsAsATaskThatShowsUnminimisesAndFocuses) {
  shell.reveal_window("preference");
  shell.reveal_window("settings");  // no such window: nothing
  EXPECT_EQ(executor.run_main(), 0);
  EXPECT_EQ(executor.run_tasks(), 1);
  executor.run_main();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"preference: show", "preference: unminimize", "preference: focus"}));
  shell.set_pet_click_through(true);
  executor.run_all();
  EXPECT_EQ(log.take(), std::vector<std::string>{"main: ignore on"});
}

// A pet hidden from its own page got a taskbar entry; revealed by a second launch it comes back as
// at start, without one.
TEST_F(ShellTest, ARevealedPetHasNoTaskbarEntry) {
  EXPECT_EQ(call("plugin:custom-window|hide_window"), ok_reply(nullptr));
  EXPECT_EQ(call("plugin:custom-window|set_taskbar_visibility", Json{{"visible", true}}), ok_reply(nullptr));
  log.take();
  shell.reveal_window("main");
  executor.run_all();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"main: show", "main: unminimize", "main: focus", "main: skip on"}));
}

TEST_F(ShellTest, WindowQueriesAndOperations) {
  EXPECT_EQ(call("shell:window.is_visible"), ok_reply(true));
  EXPECT_EQ(call("shell:window.scale_factor"), ok_reply(2.0));
  EXPECT_EQ(call("shell:window.inner_size"), ok_reply(Json{{"width", 640}, {"height", 720}}));
  EXPECT_EQ(call("shell:window.set_size", Json{{"width", 240.4}, {"height", 270}}), ok_reply(nullptr));
  EXPECT_EQ(call("shell:window.start_dragging"), ok_reply(nullptr));
  EXPECT_EQ(call("shell:window.set_always_on_top", Json{{"alwaysOnTop", false}}), ok_reply(nullptr));
  EXPECT_EQ(call("shell:app.version"), ok_reply("0.1.1"));
  EXPECT_EQ(call("shell:app.identifier"), ok_reply("com.orvane.app"));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"main: size 240x270", "main: drag", "main: above off"}));
}

TEST_F(ShellTest, MenuActionsRunInThePageThatMadeTheMenu) {
  auto items =
      Json::array({Json{{"id", "ctx-preference"}, {"text", "设置"}}, Json{{"id", "ctx-quit"}, {"text", "退出"}}});
  EXPECT_EQ(call(Json{{"cmd", "shell:menu.popup"}, {"args", {{"items", items}}}}, &pref_window), ok_reply(nullptr));
  ASSERT_TRUE(pref_window.menu_callback);
  pref_window.menu_callback("ctx-quit");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"preference: menu 2",
                                                  "preference: script window.__TOVIKA__&&window.__TOVIKA__.menuAction&&"
                                                  "window.__TOVIKA__.menuAction(\"ctx-quit\");"}));

  EXPECT_EQ(
      call(
          "shell:tray.new",
          Json{{"id", "tray"}, {"tooltip", "Tovika"}, {"menu", items}, {"icon", "default"}, {"menuOnLeftClick", true}}),
      ok_reply(nullptr));
  ASSERT_TRUE(facilities.tray_callback);
  facilities.tray_callback("quit");
  auto entries = log.take();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "tray tray Tovika items=2 icon left");
  EXPECT_EQ(entries[1].rfind("main: script", 0), 0u);
}

// New texts for the tray icon, in place: from any page (or none), with the facility's answer.
TEST_F(ShellTest, TrayUpdateHandsTheTextsToTheFacility) {
  const Json menu =
      Json::array({Json{{"id", "show-preference"}, {"text", "Settings"}}, Json{{"id", "quit"}, {"text", "Quit"}}});
  EXPECT_EQ(call(Json{{"cmd", "shell:tray.update"}, {"args", {{"id", "tray"}, {"tooltip", "Tovika"}, {"menu", menu}}}},
                 nullptr),
            ok_reply(nullptr));
  EXPECT_EQ(error_of(call("shell:tray.update", Json{{"id", "other"}, {"tooltip", "Tovika"}})), "no tray icon other");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"tray update tray Tovika show-preference=Settings quit=Quit",
                                                  "tray update other Tovika"}));
}

// The preferences window's title is the catalogue's, in the language the settings choose: set as
// delivery starts and again whenever new settings are announced, the pet's title untouched.
TEST_F(ShellTest, ThePreferencesTitleFollowsTheLanguageOfTheSettings) {
  struct Step {
    const char* language;
    const char* title;
  };
  const Step steps[] = {{"en", "Tovika · Settings"}, {"zh-CN", "Tovika · 设置"}, {"en", "Tovika · Settings"}};
  main_window.title = "pet";
  for (const auto& s : steps) {
    state.settings.with([&](Settings& live) { live.language = s.language; });
    shell.emit("settings-changed", Json::object(), std::nullopt);
    executor.run_main();
    EXPECT_EQ(pref_window.title, s.title) << s.language;
  }
  // Other events, and settings that keep the language, leave the title alone.
  pref_window.title.clear();
  shell.emit("settings-changed", Json::object(), std::nullopt);
  shell.emit("pomodoro-tick", Json::object(), std::nullopt);
  executor.run_main();
  EXPECT_EQ(pref_window.title, "");
  EXPECT_EQ(main_window.title, "pet");

  Log other_log;
  ManualExecutor other_executor;
  FakeFacilities other_facilities(other_log);
  Shell other(other_executor, other_facilities, lookup);
  FakeWindow other_pref("preference", other_log);
  other.add_window(other_pref);
  Settings chinese;
  chinese.language = "zh-CN";
  AppState other_state(chinese, StatsData{}, ReminderTimers{});
  other.start_delivery(CommandContext{other_state, other, clock, stores, platform::system_process()});
  EXPECT_EQ(other_pref.title, "Tovika · 设置");
}

TEST_F(ShellTest, FacilitiesOfThePages) {
  EXPECT_EQ(call("shell:app.default_window_icon"), ok_reply(nullptr));
  facilities.icon = IconImage{1, 1, std::string("\x01\x02\x03\xff", 4)};
  EXPECT_EQ(call("shell:app.default_window_icon"),
            ok_reply(Json{{"width", 1}, {"height", 1}, {"rgba_base64", "AQID/w=="}}));

  EXPECT_EQ(call("shell:autostart.is_enabled"), ok_reply(false));
  EXPECT_EQ(error_of(call("shell:autostart.disable")), "entry not found");
  EXPECT_EQ(call("shell:autostart.enable"), ok_reply(nullptr));
  EXPECT_EQ(call("shell:autostart.is_enabled"), ok_reply(true));

  EXPECT_EQ(call("shell:opener.open_url", Json{{"url", "https://example.org/"}}), ok_reply(nullptr));
  EXPECT_EQ(call("shell:process.exit", Json{{"code", 0}}), ok_reply(nullptr));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"open https://example.org/", "exit 0"}));
}

TEST(Base64, EncodesEveryTailLength) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

}  // namespace
}  // namespace tovika::shell
