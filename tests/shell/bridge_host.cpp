// The host side of the Windows shell's page bridge, for the page in a real Chromium
// (ui/tests/browser/bridge.browser.test.ts): the bridge script Tovika.exe injects, the envelope
// and origin rules of its WebMessageReceived handler and the real portable Shell with the
// program's commands and plugins, on standard input and output, one JSON record per line.
//
// Out, first: {"bridge": {"main": <script>, "preference": <script>}}.
// In:  {"label": <window>, "source": <the message's source address>, "json": <the message as JSON>}
//      (what WebMessageReceived gives: get_Source and get_WebMessageAsJson).
// Out: {"post": <window>, "json": <reply envelope>} (PostWebMessageAsJson),
//      {"script": <window>, "js": <script>} (ExecuteScript: events, menu actions),
//      {"dropped": <window>, "source": <address>} (another origin or no envelope),
//      {"done": <n>} once everything the n-th record queued has run.
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>

#include "app/commands.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/json_store.h"
#include "features/app_state.h"
#include "platform/process.h"
#include "shell/plugins/window/window_plugin.h"
#include "shell/shell.h"
#include "shell/webview2/page.h"
#include "support/fakes.h"

namespace tovika::shell {
namespace {

void out(const Json& record) {
  static std::mutex m;
  std::lock_guard lock(m);
  std::cout << record.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

class PipeWindow final : public Window {
 public:
  explicit PipeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  bool is_visible() const override { return visible_; }
  void show() override { visible_ = true; }
  void hide() override { visible_ = false; }
  void unminimize() override {}
  void focus() override {}
  Status start_dragging() override { return Error{"the primary button is not held"}; }
  void set_size(int, int) override {}
  void set_keep_above(bool) override {}
  void assert_topmost() override {}
  void set_ignore_cursor_events(bool) override {}
  void set_skip_taskbar(bool) override {}
  void set_title(const std::string&) override {}
  double scale_factor() const override { return 1.0; }
  std::pair<int, int> inner_size() const override { return {320, 360}; }
  Status popup_menu(const std::vector<MenuEntry>&, MenuCallback) override { return ok_status(); }
  void run_script(const std::string& js) override { out({{"script", label_}, {"js", js}}); }

 private:
  std::string label_;
  bool visible_ = true;
};

class PipeFacilities final : public Facilities {
 public:
  Status create_tray(const TrayRequest&, MenuCallback) override { return ok_status(); }
  Status update_tray(const TrayRequest&) override { return ok_status(); }
  std::optional<IconImage> default_window_icon() override { return std::nullopt; }
  Status open_url(const std::string&) override { return ok_status(); }
  Autostart& autostart() override { return autostart_; }
  void exit(int) override {}

 private:
  testing::FakeAutostart autostart_;
};

// Main-thread work and tasks run on this one thread, after each record, until none is left.
class LoopExecutor final : public Executor {
 public:
  void post_main(std::function<void()> fn) override {
    std::lock_guard l(m_);
    queue_.push_back(std::move(fn));
  }
  void run_task(std::function<void()> fn) override { post_main(std::move(fn)); }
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
  std::mutex m_;
  std::deque<std::function<void()>> queue_;
};

int run() {
  LoopExecutor executor;
  PipeFacilities facilities;
  PluginRegistry plugins;
  window_plugin::register_plugin(plugins);
  Shell shell(executor, facilities, find_command, std::move(plugins));
  PipeWindow main("main"), preference("preference");
  shell.add_window(main);
  shell.add_window(preference);
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("tovika-bridge-host-" + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::create_directories(data);
  JsonStores stores(data);
  SystemClock clock;
  AppState state(Settings{}, StatsData{}, ReminderTimers{});
  shell.start_delivery(CommandContext{state, shell, clock, stores, platform::system_process()});

  out({{"bridge", {{"main", webview2::bridge_script("main")}, {"preference", webview2::bridge_script("preference")}}}});
  std::string line;
  for (std::uint64_t n = 1; std::getline(std::cin, line); ++n) {
    const std::optional<Json> record = parse_json_bounded(line);
    if (record && record->is_object()) {
      const std::string label = record->value("label", "");
      const std::string source = record->value("source", "");
      PipeWindow* window = label == "main" ? &main : label == "preference" ? &preference : nullptr;
      // As the WebMessageReceived handler: only the program's own pages, only envelopes.
      std::optional<webview2::Envelope> envelope;
      if (window && webview2::is_own_url(source)) envelope = webview2::parse_envelope(record->value("json", ""));
      if (!envelope) {
        out({{"dropped", label}, {"source", source}});
      } else {
        executor.post_main([&shell, window, label, id = envelope->id, message = std::move(envelope->message)] {
          shell.handle_message(window, message, [label, id](Json reply) {
            out({{"post", label}, {"json", webview2::reply_envelope(id, reply)}});
          });
        });
      }
    }
    executor.run_all();
    out({{"done", n}});
  }
  std::filesystem::remove_all(data);
  return 0;
}

}  // namespace
}  // namespace tovika::shell

int main() { return tovika::shell::run(); }
