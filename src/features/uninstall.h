#pragma once
// Handing the program over to the uninstaller beside the executable.
#include <string_view>

#include "core/json.h"
#include "base/result.h"

namespace tovika {

class Host;
namespace platform {
class ProcessLayer;
}

// Disables autostart (outcome ignored), finds the uninstaller beside the executable, starts it
// detached with no arguments and asks the host to exit with code 0. Errors are the texts the
// page receives, in `language` (a catalogue tag) where they are the program's own.
Result<Json> uninstall_app(Host& host, platform::ProcessLayer& process, std::string_view language);

// How the running program was installed, for the About section: `{ packaged, remove_command }`.
// A package manager's installation ships the file share/tovika/package-removal beside the
// executable's folder (bin/), whose first line is the command that removes the package; then
// `packaged` is true and `remove_command` that command. Otherwise (installed with its own
// uninstaller, or not installed) `packaged` is false and `remove_command` null.
Json installation_info(platform::ProcessLayer& process);

}  // namespace tovika
