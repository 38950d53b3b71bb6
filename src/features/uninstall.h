#pragma once
// Handing the program over to the uninstaller beside the executable.
#include <string_view>

#include "app/json.h"
#include "app/result.h"

namespace tovika {

class Host;
namespace platform {
class ProcessLayer;
}

// The uninstaller's file name on this platform ("uninstall" on Linux, "uninstall.exe" on Windows).
std::string_view uninstaller_file_name();

// Disables autostart (outcome ignored), finds the uninstaller beside the executable, starts it
// detached with no arguments and asks the host to exit with code 0. Errors are the texts the
// page receives.
Result<Json> uninstall_app(Host& host, platform::ProcessLayer& process);

}  // namespace tovika
