#include "shell/start_core.h"

#include <string>
#include <system_error>

#include "app/commands.h"
#include "app/startup.h"
#include "core/catalogue.h"
#include "core/config.h"
#include "core/host.h"
#include "platform/log_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "shell/fatal.h"
#include "shell/shell.h"

namespace tovika::shell {

std::unique_ptr<AppState> start_core(Shell& shell, JsonStores& stores, const Clock& clock) {
  if (!shell.window(kMainWindow) || !shell.window(kPreferenceWindow))
    fatal("the windows \"main\" and \"preference\" must exist at start-up");
  // A catalogue the build embedded damaged is left out (its texts come from English): said once.
  for (const std::string& error : Catalogues::embedded_errors())
    platform::log_record(platform::LogLevel::Warn, "tovika::language", error);
  auto state = build_app_state(stores, clock);
  try {
    start_background_threads(*state, stores, shell, clock);
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  shell.start_delivery(CommandContext{*state, shell, clock, stores, platform::system_process()});
  return state;
}

std::filesystem::path log_file_path() {
  return platform::log_dir(std::string(config::kIdentifier)) / (std::string(config::kProductName) + ".log");
}

}  // namespace tovika::shell
