#pragma once
// The start-up both backends run, in one order: the built-in configuration is assembled (on a big
// stack, with the plugins the program registers), the shell's facilities are set up in their fixed
// order, and once the event loop is ready the windows are opened in configuration order before the
// start-up routine runs. A backend supplies only what is its own: its executor and facilities, its
// windows, its log and what a later launch does before the pet is revealed.
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/json_store.h"
#include "features/app_state.h"
#include "features/window_place.h"
#include "platform/single_instance.h"
#include "shell/app_config.h"
#include "shell/backend_facilities.h"
#include "shell/big_stack.h"
#include "shell/pet_place.h"
#include "shell/plugin_registry.h"
#include "shell/shell.h"

namespace tovika::shell {

// What every backend's configuration holds: the windows and the plugins the pages may call.
struct BuiltInConfig {
  std::vector<WindowConfig> windows;
  PluginRegistry plugins;
};

// The windows and `plugins`, checked (a permission set that names an unknown permission fails).
Result<BuiltInConfig> built_in_config(PluginRegistry plugins);

// The built-in configuration with the backend's page bundle.
template <class Pages>
struct AssembledConfig {
  BuiltInConfig common;
  std::unique_ptr<Pages> pages;
};

// Assembles the configuration on a big stack: the page bundle `load_pages` makes, the windows and
// the plugins `add_plugins` registers, checked. One that cannot be assembled ends the program.
template <class Pages, Result<std::unique_ptr<Pages>> (*load_pages)(), void (*add_plugins)(PluginRegistry&)>
AssembledConfig<Pages> assemble_config() {
  return assemble_on_big_stack(+[]() -> Result<AssembledConfig<Pages>> {
    auto pages = load_pages();
    if (!pages) return Error{pages.error()};
    PluginRegistry plugins;
    add_plugins(plugins);
    auto common = built_in_config(std::move(plugins));
    if (!common) return Error{common.error()};
    return AssembledConfig<Pages>{std::move(common).value(), std::move(pages).value()};
  });
}

// What the running program keeps beside the backend's own objects; lives until the process ends.
struct Program {
  BuiltInConfig config;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<platform::SingleInstance> instance;
  std::unique_ptr<JsonStores> stores;
  SystemClock clock;
  std::unique_ptr<AppState> state;
  std::unique_ptr<PetPlace> pet_place;
};

struct BackendParts {
  Executor& executor;
  BackendFacilities& facilities;
};

struct StartHooks {
  // Makes the backend's executor and facilities (kept by the backend).
  std::function<BackendParts()> make_backend;
  // A later launch has handed over: runs on the main thread before the pet is revealed.
  std::function<void(const platform::Activation&)> on_later_launch;
  // Runs once the single instance is claimed, before the log is opened.
  std::function<void()> after_claim;
  // Opens the log and writes what is told there first.
  std::function<void()> open_log;
};

// The shell's facilities in their fixed order: (1) the shell with its plugins, their permissions
// and the topmost keeper, (2) the URL opener (through the facilities), (3) the single instance: a
// later launch hands over and the process ends here, before logging and windows, (4) logging,
// (5) autostart for the product name, (6) the key-value store over the per-user data folder,
// (7) the process facility (`shell:process.exit`). A facility that cannot be set up ends the
// program.
void start_facilities(Program& program, int argc, char** argv, const StartHooks& hooks);

template <class W>
struct WindowHooks {
  // Creates one window, kept by the backend; ends the program when it cannot.
  std::function<W&(const WindowConfig&)> make;
  // Keeps the pet on screen from now on when the monitors change.
  std::function<void(W& pet)> watch_monitors;
  // Shows the pet the first time.
  std::function<void(W& pet)> show_pet;
  // Runs for each window once the shell knows it (may be empty).
  std::function<void(W&)> added;
};

// The pet's place: restored before it is first shown, saved when a drag ends and at quit.
template <class W>
void place_pet(Program& program, BackendFacilities& facilities, W& pet) {
  program.pet_place = std::make_unique<PetPlace>(program.stores->open(kWindowStateFile), facilities);
  program.pet_place->restore(pet);
  pet.set_on_drag_end([&program, &pet] { program.pet_place->drag_ended(pet); });
  facilities.set_before_exit([&program, &pet] { program.pet_place->save(pet); });
}

// The windows in configuration order, each added to the shell; the pet is created hidden and shown
// (when its configuration says so) only once it stands at its remembered place.
template <class W>
std::vector<W*> open_windows(Program& program, BackendFacilities& facilities, const WindowHooks<W>& hooks) {
  std::vector<W*> out;
  for (const auto& wc : program.config.windows) {
    const bool is_pet = wc.label == kMainWindow;
    WindowConfig created = wc;
    if (is_pet) created.visible = false;
    W& w = hooks.make(created);
    if (is_pet) {
      place_pet(program, facilities, w);
      hooks.watch_monitors(w);
      if (wc.visible) hooks.show_pet(w);
    }
    program.shell->add_window(w);
    out.push_back(&w);
    if (hooks.added) hooks.added(w);
  }
  return out;
}

}  // namespace tovika::shell
