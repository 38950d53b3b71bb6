// The uninstaller's file name on Linux: the script the installation writes beside the executable.
#include "features/uninstall.h"

namespace tovika {

std::string_view uninstaller_file_name() { return "uninstall"; }

}  // namespace tovika
