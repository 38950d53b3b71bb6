// The start function on Windows, on the shared start-up (shell/start_up.h): the configuration is
// assembled on a thread with an 8 MiB stack; the shell is built with its facilities in their
// fixed order (the single instance before the log file and before any window); the message loop
// starts; then the windows are created, the WebView2 environment is asked for, and the start-up
// routine places AppState and starts the background threads.
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/config.h"
#include "features/settings.h"
#include "platform/system_locale.h"
#include "platform/win32/single_instance_win32.h"
#include "platform/win32/text.h"
#include "shell/app_config.h"
#include "shell/embedded.h"
#include "shell/fatal.h"
#include "shell/plugins/window/window_plugin.h"
#include "shell/run.h"
#include "shell/start_core.h"
#include "shell/start_up.h"
#include "shell/webview2/backend.h"
#include "shell/webview2/com_handler.h"
#include "shell/webview2/host_window.h"
#include "shell/webview2/logging.h"
#include "shell/webview2/runtime.h"

#ifndef TOVIKA_WEBVIEW2_TARGET_VERSION
#error "TOVIKA_WEBVIEW2_TARGET_VERSION (the browser version the SDK targets) must be defined by the build"
#endif

namespace tovika {

namespace {

using namespace shell;
using namespace shell::webview2;

constexpr std::string_view kLogTarget = "tovika::webview2";

// The page bundle inside the program.
Result<std::unique_ptr<PageFiles>> load_pages() {
  auto files = std::make_unique<PageFiles>(kEmbeddedAssets, kEmbeddedAssetCount);
  if (!files->has_document()) return Error{"the page bundle has no /index.html"};
  return files;
}

// Everything the running program keeps; lives until the process ends.
struct Runtime_ {
  Program program;
  std::unique_ptr<PageFiles> files;
  std::unique_ptr<Win32Executor> executor;
  std::unique_ptr<Win32Facilities> facilities;
  std::optional<webview2::Runtime> webview;
  Com<ICoreWebView2Environment> environment;
  std::vector<std::unique_ptr<HostWindow>> windows;
  // An environment has been asked for and has not answered yet (the time limit runs).
  bool awaiting_environment = false;
  // Starts of the engine after its browser process ended.
  EventLimit restarts{kBrowserRestarts, kBrowserRestartPeriod};
};

Runtime_* g_rt = nullptr;
// The language of the messages of a webview that cannot start (start_up chooses it).
std::string g_language(kFallbackLanguage);

std::string hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// The webview cannot start: one message box in the product's language, one ERROR record, and
// the fatal exit of a window that cannot be created.
[[noreturn]] void cannot_start(const std::wstring& box_text, const std::string& error) {
  log(platform::LogLevel::Error, kLogTarget, "Failed to setup app: " + error);
  MessageBoxW(nullptr, box_text.c_str(), L"Tovika", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
  fatal("Failed to setup app: " + error);
}

[[noreturn]] void webview_failed(HRESULT hr, const std::string& step) {
  // The loader's answer when it finds no runtime: the runtime's files are not there.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
    cannot_start(missing_message(Missing::Runtime, g_language),
                 "no WebView2 runtime is installed (" + step + ": " + hex(hr) + ")");
  cannot_start(failed_message(step, hex(hr), g_language), "WebView2 failed at " + step + " (" + hex(hr) + ")");
}

std::filesystem::path user_data_folder() {
  PWSTR local = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local)) && local)
    out = std::filesystem::path(local) / platform::win32::to_utf16(config::kIdentifier) / L"EBWebView";
  if (local) CoTaskMemFree(local);
  return out;
}

// The environment did not answer within its time limit: the runtime is there but broken.
void environment_timed_out(Runtime_& rt) {
  KillTimer(rt.executor->window(), kEnvironmentTimer);
  if (!rt.awaiting_environment) return;
  rt.awaiting_environment = false;
  webview_failed(HRESULT_FROM_WIN32(ERROR_TIMEOUT),
                 "the environment (no answer within " + std::to_string(kEnvironmentLimit.count() / 1000) + " s)");
}

// The hidden main-thread window's messages beyond the executor's own.
LRESULT CALLBACK main_thread_extra(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER && wparam == kEnvironmentTimer && g_rt) {
    environment_timed_out(*g_rt);
    return 0;
  }
  LRESULT result = 0;
  if (g_rt && g_rt->facilities && g_rt->facilities->handle_message(hwnd, msg, wparam, lparam, result)) return result;
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// A request to quit (WM_CLOSE to the single-instance window, which an installer finds by its
// class and name) ends the program through the shell's exit, as the page's quit does.
WNDPROC g_single_instance_proc = nullptr;
LRESULT CALLBACK single_instance_quit(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CLOSE) {
    if (g_rt && g_rt->program.shell) g_rt->program.shell->exit(0);
    return 0;
  }
  return CallWindowProcW(g_single_instance_proc, hwnd, msg, wparam, lparam);
}

void accept_quit_requests() {
  const std::string id(config::kIdentifier);
  const std::wstring cls = platform::win32::single_instance_class_name(id);
  const std::wstring name = platform::win32::single_instance_window_name(id);
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, cls.c_str(), name.c_str()); w;
       w = FindWindowExW(HWND_MESSAGE, w, cls.c_str(), name.c_str())) {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(w, &pid) == GetCurrentThreadId() && pid == GetCurrentProcessId()) {
      g_single_instance_proc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&single_instance_quit)));
      return;
    }
  }
}

void start_environment(Runtime_& rt);

// The browser process of `failed` has ended (every window reports it; the first report for the
// current environment counts): the windows wait hidden while a new environment and new controllers
// are made, and their pages load again. The core kept every setting and count meanwhile.
void restart_engine(Runtime_& rt, ICoreWebView2Environment* failed) {
  if (!rt.environment || failed != rt.environment.get()) return;
  log(platform::LogLevel::Warn, kLogTarget, "the WebView2 browser process ended; starting it again");
  if (!rt.restarts.allow(std::chrono::steady_clock::now()))
    webview_failed(E_FAIL, "the browser process (it ended " + std::to_string(kBrowserRestarts + 1) + " times within " +
                               std::to_string(kBrowserRestartPeriod.count()) + " s)");
  for (auto& w : rt.windows) w->suspend();
  rt.environment = nullptr;
  start_environment(rt);
}

void start_environment(Runtime_& rt) {
  auto* options = new EnvironmentOptions(L"zh-CN", TOVIKA_WEBVIEW2_TARGET_VERSION);
  // The chimes play from timers: an AudioContext must not wait for a click first (after an
  // autostart there may be none for hours).
  options->put_AdditionalBrowserArguments(kBrowserArguments);
  auto done = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [&rt](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        // Too late: the time limit has already ended the wait.
        if (!rt.awaiting_environment) return S_OK;
        rt.awaiting_environment = false;
        KillTimer(rt.executor->window(), kEnvironmentTimer);
        // The message box of a failure runs its own loop: never inside the engine's event.
        if (FAILED(result) || !environment) {
          rt.executor->post_main([hr = FAILED(result) ? result : E_POINTER] { webview_failed(hr, "the environment"); });
          return S_OK;
        }
        rt.environment = Com<ICoreWebView2Environment>::share(environment);
        // One environment (one browser process, one user-data folder) for every window.
        for (auto& w : rt.windows) {
          w->set_on_browser_exited([&rt](ICoreWebView2Environment* failed) { restart_engine(rt, failed); });
          w->attach(rt.environment.get(), [&rt, label = w->label()](HRESULT hr, const char* step) {
            rt.executor->post_main(
                [hr, what = std::string(step) + " of window " + label] { webview_failed(hr, what); });
          });
        }
        return S_OK;
      });
  const std::filesystem::path folder = user_data_folder();
  rt.awaiting_environment = true;
  SetTimer(rt.executor->window(), kEnvironmentTimer, static_cast<UINT>(kEnvironmentLimit.count()), nullptr);
  const HRESULT hr = rt.webview->create_environment(folder.wstring(), options, done.get());
  options->Release();
  if (FAILED(hr)) {
    rt.awaiting_environment = false;
    KillTimer(rt.executor->window(), kEnvironmentTimer);
    webview_failed(hr, "CreateCoreWebView2EnvironmentWithOptions");
  }
}

// Runs once the message loop is ready: the webview's presence, the windows in configuration
// order, the environment, then the start-up routine.
void start_up(Runtime_& rt) {
  // The setting's language as settings.json holds it now (its defaults when it cannot be read),
  // the system's for "system".
  g_language =
      Catalogues::embedded().resolve_language(load_settings(*rt.program.stores).language, platform::system_locales());
  rt.webview = webview2::Runtime::load(executable_folder());
  if (!rt.webview)
    cannot_start(missing_message(Missing::Loader, g_language), "WebView2Loader.dll is missing beside the executable");
  auto version = rt.webview->browser_version();
  if (!version) cannot_start(missing_message(Missing::Runtime, g_language), "no WebView2 runtime is installed");
  log(platform::LogLevel::Info, kLogTarget, "WebView2 runtime " + platform::win32::to_utf8(*version));

  WindowHooks<HostWindow> hooks;
  hooks.make = [&rt](const WindowConfig& wc) -> HostWindow& {
    auto w = std::make_unique<HostWindow>(wc, rt.executor->window(), *rt.program.shell, *rt.facilities, *rt.executor,
                                          *rt.files, rt.facilities->icon());
    if (!w->hwnd())
      fatal("Failed to setup app: the window " + wc.label +
            " could not be created: " + platform::win32::error_text(GetLastError()));
    rt.windows.push_back(std::move(w));
    return *rt.windows.back();
  };
  hooks.watch_monitors = [&rt](HostWindow& pet) {
    pet.set_on_monitors_changed([&rt, &pet] { rt.program.pet_place->keep_on_screen(pet); });
  };
  hooks.show_pet = [](HostWindow& pet) { pet.show(); };
  rt.facilities->set_windows(open_windows(rt.program, *rt.facilities, hooks));
  start_environment(rt);

  // The start-up routine.
  rt.program.state = start_core(*rt.program.shell, *rt.program.stores, rt.program.clock);
}

}  // namespace

void run(int argc, char** argv) {
  auto* rt = new Runtime_;  // lives for the whole process
  g_rt = rt;
  // The program's plugins are registered here, with the configuration.
  auto assembled = assemble_config<PageFiles, &load_pages, &window_plugin::register_plugin>();
  rt->program.config = std::move(assembled.common);
  rt->files = std::move(assembled.pages);

  // WebView2 wants its controllers on a single-threaded apartment; the manifest already makes the
  // process per-monitor DPI aware, this covers a missing manifest.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  StartHooks hooks;
  hooks.make_backend = [rt] {
    rt->executor = std::make_unique<Win32Executor>(2, &main_thread_extra);
    rt->facilities = std::make_unique<Win32Facilities>(*rt->executor, kWindowIconPng, kWindowIconPngSize);
    return BackendParts{*rt->executor, *rt->facilities};
  };
  hooks.after_claim = &accept_quit_requests;
  hooks.open_log = [] { open_log(log_file_path()); };
  start_facilities(rt->program, argc, argv, hooks);
  if (!rt->executor->window())
    fatal("error while running tovika application: the main thread's window could not be created");

  rt->executor->post_main([rt] { start_up(*rt); });
  MSG msg;
  int code = 0;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (rt->facilities) code = rt->facilities->exit_code();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace tovika
