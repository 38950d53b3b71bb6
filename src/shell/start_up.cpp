#include "shell/start_up.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/commands.h"
#include "core/config.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "shell/fatal.h"

namespace tovika::shell {

Result<BuiltInConfig> built_in_config(PluginRegistry plugins) {
  if (auto checked = check_built_in_config(plugins); !checked) return Error{checked.error()};
  BuiltInConfig config;
  config.windows = window_configs();
  config.plugins = std::move(plugins);
  return config;
}

void start_facilities(Program& program, int argc, char** argv, const StartHooks& hooks) {
  try {
    // 1. The shell, with the plugins the program registered: their commands, their permissions
    //    and the topmost keeper live in it.
    const BackendParts backend = hooks.make_backend();
    program.shell = std::make_unique<Shell>(
        backend.executor, backend.facilities, [](std::string_view name) { return find_command(name); },
        program.config.plugins);
    // 2. The URL opener: pages reach it through `shell:opener.open_url` and the link rule of the
    //    windows' navigation policy.
    // 3. Single instance: a later launch hands over and ends here, before logging and windows.
    Program* p = &program;
    auto on_later_launch = hooks.on_later_launch;
    program.instance = platform::claim_single_instance(
        std::string(config::kIdentifier), argc, argv,
        [p, on_later_launch](std::string, std::vector<std::string>, platform::Activation activation) {
          if (on_later_launch) on_later_launch(activation);
          p->shell->reveal_window(kMainWindow);
        });
    if (!program.instance) {
      std::fflush(stdout);
      std::_Exit(0);
    }
    if (hooks.after_claim) hooks.after_claim();
    // 4. Logging.
    hooks.open_log();
    // 5. Autostart, for the product name.
    backend.facilities.set_autostart(platform::make_autostart(std::string(config::kProductName)));
    // 6. The key-value store over the per-user data folder.
    program.stores = std::make_unique<JsonStores>(platform::data_dir(std::string(config::kIdentifier)));
    // 7. The process facility: `shell:process.exit`.
  } catch (const std::exception& e) {
    fatal(std::string("error while running tovika application: ") + e.what());
  }
}

}  // namespace tovika::shell
