#include "shell/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "app/commands.h"
#include "core/config.h"
#include "core/json_store.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "shell/app_config.h"
#include "shell/big_stack.h"
#include "shell/command_line.h"
#include "shell/embedded.h"
#include "shell/fatal.h"
#include "shell/pet_place.h"
#include "features/window_place.h"
#include "shell/gtk/app_window.h"
#include "shell/gtk/display_session.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/logging.h"
#include "shell/permissions.h"
#include "shell/rendering.h"
#include "shell/shell.h"
#include "shell/start_core.h"

namespace tovika {

namespace {

using namespace shell;

// The built-in application configuration.
struct AppConfig {
  std::vector<WindowConfig> windows;
  std::unique_ptr<AssetStore> assets;
};

Result<AppConfig> assemble_config() {
  AppConfig config;
  auto assets = AssetStore::from_table(kEmbeddedAssets, kEmbeddedAssetCount);
  if (!assets) return Error{assets.error()};
  config.assets = std::make_unique<AssetStore>(std::move(assets).value());
  if (auto checked = check_built_in_config(); !checked) return Error{checked.error()};
  config.windows = window_configs();
  return config;
}

// Everything the running program keeps; lives until the process ends.
struct Runtime {
  AppConfig config;
  std::unique_ptr<GtkExecutor> executor;
  std::unique_ptr<GtkFacilities> facilities;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<platform::SingleInstance> instance;
  std::unique_ptr<JsonStores> stores;
  SystemClock clock;
  std::unique_ptr<AppState> state;
  WebEnvironment web;
  std::vector<std::unique_ptr<GtkAppWindow>> windows;
  std::unique_ptr<PetPlace> pet_place;
  GtkAppWindow* pet = nullptr;
  bool composited = false;  // the rendering chosen at start
};

WebEnvironment make_web_environment(const AssetStore& assets, bool composited) {
  WebEnvironment env;
  env.composited = composited;
  // Ephemeral: the pages keep nothing in web storage (settings and statistics live in the core),
  // so the webview writes no files of its own (its HSTS database, salts and caches), which also
  // leaves nothing for its helper processes to write after the program has ended and the
  // uninstaller has cleaned up.
  env.context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(env.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(env.context, assets);
  env.settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-html5-database", FALSE, "enable-media-stream", FALSE,
      "enable-webaudio", TRUE, "enable-page-cache", FALSE, nullptr);
  // On a GPU the webview's own policy: composited rendering draws transparent pages correctly and
  // keeps the work off the CPU. Elsewhere software rendering: two small pages need no GL, and
  // composited rendering on a software GL costs about 50 MB, 0.3 s of start-up and a third more
  // CPU for the animated pet (bench/run.sh BENCH_RENDERINGS=1, bench/pet_cpu.sh PET_CPU_COMPARE=1).
  // The transparent pet window is then drawn from page snapshots (SnapshotPainter), because
  // software updates of a transparent page would leave old pixels behind.
  if (!composited)
    webkit_settings_set_hardware_acceleration_policy(env.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return env;
}

// Loads the pages of the windows after the first that have none yet.
void load_hidden_pages_once(Runtime& rt) {
  for (std::size_t i = 1; i < rt.windows.size(); ++i)
    rt.windows[i]->load_once();
}

void load_hidden_pages(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) load_hidden_pages_once(*static_cast<Runtime*>(data));
}

gboolean load_hidden_pages_later(gpointer data) {
  load_hidden_pages_once(*static_cast<Runtime*>(data));
  return G_SOURCE_REMOVE;
}

// Re-applies the placement rule to the pet when the monitors change.
void monitors_changed(Runtime& rt) {
  if (rt.pet && rt.pet_place) rt.pet_place->keep_on_screen(*rt.pet);
}

void on_monitor_geometry(GObject*, GParamSpec*, gpointer data) { monitors_changed(*static_cast<Runtime*>(data)); }

void watch_monitor(Runtime& rt, GdkMonitor* monitor) {
  g_signal_connect(monitor, "notify::geometry", G_CALLBACK(on_monitor_geometry), &rt);
  g_signal_connect(monitor, "notify::workarea", G_CALLBACK(on_monitor_geometry), &rt);
}

void on_monitor_added(GdkDisplay*, GdkMonitor* monitor, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  watch_monitor(rt, monitor);
  monitors_changed(rt);
}

void on_monitor_removed(GdkDisplay*, GdkMonitor*, gpointer data) { monitors_changed(*static_cast<Runtime*>(data)); }

// The pet's place: restored before it is first shown, saved when a drag ends and at quit, and
// kept on screen when the monitors change.
void place_pet(Runtime& rt, GtkAppWindow& pet) {
  rt.pet = &pet;
  rt.pet_place = std::make_unique<PetPlace>(rt.stores->open(kWindowStateFile), *rt.facilities);
  rt.pet_place->restore(pet);
  pet.set_on_drag_end([&rt] { rt.pet_place->drag_ended(*rt.pet); });
  rt.facilities->set_before_exit([&rt] { rt.pet_place->save(*rt.pet); });
  if (GdkDisplay* display = gdk_display_get_default()) {
    g_signal_connect(display, "monitor-added", G_CALLBACK(on_monitor_added), &rt);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(on_monitor_removed), &rt);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      watch_monitor(rt, gdk_display_get_monitor(display, i));
  }
}

// Runs once the event loop is ready: the windows, in configuration order, then the start-up
// routine; page calls are delivered only after AppState is placed.
gboolean start_up(gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  rt.web = make_web_environment(*rt.config.assets, rt.composited);
  if (GdkPixbuf* icon = rt.facilities->icon()) gtk_window_set_default_icon(icon);

  WebKitWebView* first = nullptr;
  std::vector<GtkAppWindow*> plain;
  for (const auto& wc : rt.config.windows) {
    // The pet is shown only once it stands at its remembered place.
    const bool is_pet = wc.label == kMainWindow;
    WindowConfig created = wc;
    if (is_pet) created.visible = false;
    auto w = std::make_unique<GtkAppWindow>(created, rt.web, first, *rt.shell, *rt.facilities);
    if (!w->view()) fatal("Failed to setup app: the web view of window " + wc.label + " could not be created");
    if (is_pet) {
      place_pet(rt, *w);
      if (wc.visible) gtk_widget_show(w->widget());
    }
    rt.shell->add_window(*w);
    plain.push_back(w.get());
    rt.windows.push_back(std::move(w));
    // The pet's page starts loading as soon as its view exists, so the web process starts while
    // the other windows are built; whatever the page sends waits until AppState is placed below.
    // The hidden windows' pages load once it has finished, so they do not compete with the pet's
    // first frame in the shared web process.
    if (!first) {
      first = rt.windows.back()->view();
      rt.windows.back()->load();
    }
  }
  rt.facilities->set_windows(plain);
  g_signal_connect(rt.windows.front()->view(), "load-changed", G_CALLBACK(load_hidden_pages), &rt);
  g_timeout_add(2000, load_hidden_pages_later, &rt);

  // The start-up routine.
  rt.state = start_core(*rt.shell, *rt.stores, rt.clock);
  return G_SOURCE_REMOVE;
}

// A polite end from outside (the session ending, `kill`, Ctrl+C in a terminal) quits as the menu's
// quit does, so that what is saved at quit (the pet's place) is saved.
gboolean on_quit_signal(gpointer data) {
  static_cast<Runtime*>(data)->facilities->exit(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

void run(int argc, char** argv) {
  // `--version` and `--help` are answered before anything else, and so is a bad option, a later
  // launch's too.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (const auto text = informational_output(args)) {
    std::fputs(text->c_str(), stdout);
    std::fflush(stdout);
    std::_Exit(0);
  }
  const auto mode = rendering_mode(args);
  if (!mode) {
    std::fprintf(stderr, "tovika: %s\n", mode.error().c_str());
    std::_Exit(2);
  }
  auto* rt = new Runtime;  // lives for the whole process
  rt->config = assemble_on_big_stack(&assemble_config);

  // The shell's facilities, in their fixed order.
  try {
    // 1. The window-control plugin: its commands, permissions and topmost keeper live in the shell.
    rt->executor = std::make_unique<GtkExecutor>(2);
    rt->facilities = std::make_unique<GtkFacilities>(kWindowIconPng, kWindowIconPngSize);
    rt->shell = std::make_unique<Shell>(*rt->executor, *rt->facilities, [](std::string_view name) {
      return find_command(name);
    });
    // 2. The URL opener: pages reach it through `shell:opener.open_url` and the link rule of the
    //    windows' navigation policy.
    // 3. Single instance: a later launch hands over and ends here, before logging and windows.
    //    The launch's activation token goes to the window system before the pet is revealed, so
    //    that the desktop raises it rather than refuse a request from a process nobody touched.
    rt->instance = platform::claim_single_instance(
        std::string(config::kIdentifier), argc, argv,
        [rt](std::string, std::vector<std::string>, platform::Activation activation) {
          if (rt->pet) use_launch_activation(GTK_WINDOW(rt->pet->widget()), activation);
          rt->shell->reveal_window(kMainWindow);
        });
    if (!rt->instance) {
      std::fflush(stdout);
      std::_Exit(0);
    }
    // 4. Logging, then the rendering (chosen once, told once).
    install_log_routing(log_file_path());
    g_log("tovika", G_LOG_LEVEL_MESSAGE, "started: tovika %s", TOVIKA_VERSION);
    const RenderingChoice rendering = choose_rendering(mode.value(), platform::probe_gpu);
    rt->composited = rendering.composited;
    g_log("tovika", G_LOG_LEVEL_MESSAGE, "%s", rendering.log_line.c_str());
    // 5. Autostart, for the product name.
    rt->facilities->set_autostart(platform::make_autostart(std::string(config::kProductName)));
    // 6. The key-value store over the per-user data folder.
    rt->stores = std::make_unique<JsonStores>(platform::data_dir(std::string(config::kIdentifier)));
    // 7. The process facility: `shell:process.exit`.
  } catch (const std::exception& e) {
    fatal(std::string("error while running tovika application: ") + e.what());
  }

  choose_display_backend();
  if (!gtk_init_check(&argc, &argv)) fatal("error while running tovika application: cannot open the display");
  if (native_wayland(gdk_display_get_default())) {
    rt->shell->set_native_wayland(true);
    g_log("tovika", G_LOG_LEVEL_WARNING, "%s", std::string(wayland_limits_text()).c_str());
  }
  g_set_application_name(std::string(config::kProductName).c_str());

  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal_number, on_quit_signal, rt);
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, start_up, rt, nullptr);
  gtk_main();

  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(rt->facilities->exit_code());
}

}  // namespace tovika
