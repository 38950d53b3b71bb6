#pragma once
// The window-control plugin `custom-window`: four commands that act on the calling window, and the
// permissions it declares. The program hands it to the shell through the shell's plugin registry.
// Its commands run as tasks on the shell's worker pool; window operations are posted to the main
// thread, the topmost keeper runs on its own thread.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/json.h"
#include "shell/plugin_registry.h"

namespace tovika::window_plugin {

inline constexpr std::string_view kName = "custom-window";
// How a page addresses a command of the plugin: "plugin:custom-window|show_window".
inline constexpr std::string_view kCommandPrefix = "plugin:custom-window|";

// The plugin's commands by their bare name.
const std::vector<std::string_view>& command_names();

// One allow and one deny permission per command.
std::vector<shell::PluginPermission> permissions();
// The default set: the four allow permissions.
std::vector<std::string> default_permissions();

// Runs `command` (bare name) for the calling window. Call it on a worker thread: it posts window
// operations to the main thread and may start or stop the keeper. Answers null or an error.
Result<Json> run_command(std::string_view command, const Json& args, const shell::PluginCall& call);

// Registers the plugin (its commands, permissions and runner) with the shell's registry.
void register_plugin(shell::PluginRegistry& registry);

}  // namespace tovika::window_plugin
