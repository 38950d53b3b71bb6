// The page protocol's whole entry: one message text as a page posts it, through the real Shell
// (parsing, envelope, permission check, argument readers) to the real application commands, the
// window-control plugin and the shell operations, with windows, facilities, an executor and a
// process layer that only record. Properties: no crash; every message gets exactly one reply of
// the form {ok: true, value} or {ok: false, error}, which prints as strict JSON; a malformed
// message, an operation outside the permission set and an unknown command get their fixed
// answers; a refused operation reaches no window and no facility.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "core/json_store.h"
#include "features/app_state.h"
#include "fuzz_check.h"
#include "platform/process.h"
#include "shell/plugins/window/window_plugin.h"
#include "shell/shell.h"
#include "support/fakes.h"

using namespace tovika;
using namespace tovika::shell;

namespace {

// What the backend was asked to do, as a count: a refused call must leave it at zero.
int g_effects = 0;

class FuzzWindow final : public Window {
 public:
  explicit FuzzWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  bool is_visible() const override { return visible_; }
  void show() override { visible_ = true, ++g_effects; }
  void hide() override { visible_ = false, ++g_effects; }
  void unminimize() override { ++g_effects; }
  void focus() override { ++g_effects; }
  Status start_dragging() override {
    ++g_effects;
    return ok_status();
  }
  void set_size(int w, int h) override {
    FUZZ_CHECK(w >= 1 && w <= 16384 && h >= 1 && h <= 16384);
    ++g_effects;
  }
  void set_keep_above(bool) override { ++g_effects; }
  void assert_topmost() override {}
  void set_ignore_cursor_events(bool) override { ++g_effects; }
  void set_hit_rects(const std::vector<HitRect>& rects) override {
    // At most 16, each inside the window's logical 214 × 160 (320 × 240 physical at 1.5) and not empty.
    FUZZ_CHECK(rects.size() <= 16);
    for (const auto& r : rects)
      FUZZ_CHECK(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= 214 && r.y + r.height <= 160);
    ++g_effects;
  }
  void set_skip_taskbar(bool) override { ++g_effects; }
  void set_title(const std::string&) override { ++g_effects; }
  double scale_factor() const override { return 1.5; }
  std::pair<int, int> inner_size() const override { return {320, 240}; }
  Status popup_menu(const std::vector<MenuEntry>& items, MenuCallback cb) override {
    ++g_effects;
    if (!items.empty()) cb(items.front().id);  // the first item picked: its script must build
    return ok_status();
  }
  void run_script(const std::string& js) override { FUZZ_CHECK(!js.empty()); }

 private:
  std::string label_;
  bool visible_ = true;
};

// Runs everything in the calling thread once asked; tasks and main-thread work keep their order.
// The topmost keeper posts from its own thread.
class InlineExecutor final : public Executor {
 public:
  void post_main(std::function<void()> fn) override { push(std::move(fn)); }
  void run_task(std::function<void()> fn) override { push(std::move(fn)); }
  void run_all() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard l(m_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

 private:
  void push(std::function<void()> fn) {
    std::lock_guard l(m_);
    queue_.push_back(std::move(fn));
  }
  std::mutex m_;
  std::deque<std::function<void()>> queue_;
};

class FuzzFacilities final : public Facilities {
 public:
  Status create_tray(const TrayRequest& r, MenuCallback cb) override {
    ++g_effects;
    for (const auto& item : r.menu) cb(item.id);
    return ok_status();
  }
  Status update_tray(const TrayRequest&) override {
    ++g_effects;
    return ok_status();
  }
  std::optional<IconImage> default_window_icon() override { return IconImage{2, 1, std::string(8, '\xff')}; }
  Status open_url(const std::string&) override {
    ++g_effects;
    return ok_status();
  }
  Autostart& autostart() override { return autostart_; }
  void exit(int) override { ++g_effects; }

 private:
  testing::FakeAutostart autostart_;
};

// No installed copy: uninstall_app answers that the uninstaller is missing and starts nothing.
class NoInstall final : public platform::ProcessLayer {
 public:
  Result<std::filesystem::path> current_exe() override { return std::filesystem::path("/nonexistent/tovika"); }
  bool exists(const std::filesystem::path&) override { return false; }
  Status spawn_detached(const std::filesystem::path&) override {
    FUZZ_CHECK(false);
    return ok_status();
  }
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The plugins the program registers.
PluginRegistry program_plugins() {
  PluginRegistry plugins;
  window_plugin::register_plugin(plugins);
  return plugins;
}

// export_stats writes wherever its path points: here a non-empty path names one file in the run's
// data folder instead, whatever the input says (the argument reader still sees the input's value).
const Command* confined_command(std::string_view name) {
  const Command* c = find_command(name);
  if (!c || c->name != "export_stats") return c;
  static const Command confined{c->name, c->run_on, [real = c->handler](CommandContext& ctx, const Json& args) {
                                  Json a = args;
                                  if (a.is_object()) {
                                    const auto it = a.find("path");
                                    if (it != a.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                                      *it = (ctx.stores.data_dir() / "export.csv").string();
                                  }
                                  return real(ctx, a);
                                }};
  return &confined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One data folder for the whole run; the state in memory is fresh for every input.
  static testing::TempDir dir("fuzz");
  static JsonStores stores(dir.path());
  static testing::FakeClock clock;
  static NoInstall process;
  // The program's permission set, built apart from the shell under test.
  static const PermissionSet permitted = app_permission_set(program_plugins());

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  InlineExecutor executor;
  FuzzFacilities facilities;
  Shell shell(executor, facilities, confined_command, program_plugins());
  FuzzWindow main_window("main"), pref_window("preference");
  shell.add_window(main_window);
  shell.add_window(pref_window);
  AppState state(Settings{}, StatsData{}, ReminderTimers{});
  shell.start_delivery(CommandContext{state, shell, clock, stores, process});

  // The caller: the pet's page, the preferences page, or none (not a window's own page).
  Window* callers[] = {&main_window, &pref_window, nullptr};
  Window* caller = callers[size % 3];

  g_effects = 0;
  int replies = 0;
  Json reply;
  shell.handle_message_text(caller, text, [&](Json r) {
    ++replies;
    reply = std::move(r);
  });
  executor.run_all();
  FUZZ_CHECK(replies == 1);

  FUZZ_CHECK(reply.is_object() && reply.size() == 2 && reply.contains("ok") && reply["ok"].is_boolean());
  const bool ok = reply["ok"].get<bool>();
  if (ok) {
    FUZZ_CHECK(reply.contains("value"));
  } else {
    FUZZ_CHECK(reply.contains("error") && reply["error"].is_string());
    fuzz::check_printable(reply["error"].get<std::string>());
  }
  (void)reply.dump();  // strict: throws (and so crashes the run) on anything but valid UTF-8

  // The fixed answers, against an independent reading of the message.
  const auto message = parse_json_bounded(text);
  if (!message || !message->is_object() || !message->contains("cmd") || !(*message)["cmd"].is_string()) {
    FUZZ_CHECK(!ok && reply["error"] == std::string(kMalformedMessage));
    FUZZ_CHECK(g_effects == 0);
    return 0;
  }
  const std::string cmd = (*message)["cmd"].get<std::string>();
  if (starts_with(cmd, "plugin:") || starts_with(cmd, "shell:")) {
    if (!permitted.permits(cmd)) {
      FUZZ_CHECK(!ok && reply["error"] == not_allowed(cmd));
      FUZZ_CHECK(g_effects == 0);
    }
  } else if (!find_command(cmd)) {
    FUZZ_CHECK(!ok && reply["error"] == unknown_command_error(cmd));
    FUZZ_CHECK(g_effects == 0);
  }
  return 0;
}
