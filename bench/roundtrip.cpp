// Page → core → page round trip through the shell's real protocol path: a web view of the shell
// (GtkAppWindow, the Shell dispatcher, the application command table over a real AppState) runs a
// page that calls `get_pomodoro_state` thousands of times and reports batch means in its title.
//
//   tovika_bench_roundtrip   (needs a display; prints one JSON line)
#include <brotli/encode.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/clock.h"
#include "app/commands.h"
#include "core/json_store.h"
#include "app/startup.h"
#include "platform/autostart.h"
#include "platform/process.h"
#include "shell/gtk/app_window.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/shell.h"

using namespace tovika;
using namespace tovika::shell;

namespace {

const char* kPage =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>rt</title>"
    "<script type=\"module\" src=\"/rt.js\"></script></head><body></body></html>";

const char* kScript = R"JS(
const post = (cmd, args) => window.webkit.messageHandlers.tovika.postMessage({ cmd, args: args || {} });
(async () => {
  for (let i = 0; i < 300; i++) await post('get_pomodoro_state');
  const batches = [];
  for (let b = 0; b < 40; b++) {
    const t = performance.now();
    for (let i = 0; i < 100; i++) {
      const r = await post('get_pomodoro_state');
      if (!r.ok) throw new Error(r.error);
    }
    batches.push((performance.now() - t) / 100);
  }
  batches.sort((a, b) => a - b);
  document.title = 'RESULT ' + JSON.stringify({ median_ms: batches[20], min_ms: batches[0], max_ms: batches[39], calls: 4000 });
})().catch((e) => { document.title = 'RESULT ' + JSON.stringify({ error: String(e) }); });
)JS";

struct Packed {
  std::string path;
  std::vector<unsigned char> bytes;
  std::size_t raw;
};

Packed pack(const char* path, const std::string& raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, raw.size(),
                        reinterpret_cast<const uint8_t*>(raw.data()), &size, out.data());
  out.resize(size);
  return {path, std::move(out), raw.size()};
}

void on_title(GObject* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (title && std::string(title).rfind("RESULT ", 0) == 0) {
    std::printf("%s\n", title + 7);
    std::fflush(stdout);
    gtk_main_quit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  std::vector<Packed> packed{pack("/index.html", kPage), pack("/rt.js", kScript)};
  std::vector<EmbeddedAsset> table;
  for (const auto& p : packed) table.push_back({p.path.c_str(), p.bytes.data(), p.bytes.size(), p.raw});
  auto assets = AssetStore::from_table(table.data(), table.size());
  if (!assets) return 2;

  char* dir = g_dir_make_tmp("tovika-rt-XXXXXX", nullptr);
  JsonStores stores(dir ? dir : "/nonexistent");
  SystemClock clock;
  GtkExecutor executor(2);
  GtkFacilities facilities(nullptr, 0);
  Shell shell(executor, facilities, [](std::string_view n) { return find_command(n); });

  WebEnvironment env;
  env.context = webkit_web_context_new();
  register_page_scheme(env.context, assets.value());
  env.settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(env.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  WindowConfig wc;
  wc.label = "main";
  wc.title = "roundtrip";
  wc.route = "/";
  wc.width = 320;
  wc.height = 200;
  GtkAppWindow window(wc, env, nullptr, shell, facilities);
  shell.add_window(window);
  auto state = build_app_state(stores, clock);
  shell.start_delivery(CommandContext{*state, shell, clock, stores, platform::system_process()});
  g_signal_connect(window.view(), "notify::title", G_CALLBACK(on_title), nullptr);
  window.load();
  gtk_main();
  if (dir) {
    std::string cmd = std::string(dir);
    g_remove((cmd + "/settings.json").c_str());
    g_remove((cmd + "/stats.json").c_str());
    g_rmdir(dir);
    g_free(dir);
  }
  std::fflush(stdout);
  std::_Exit(0);
}
