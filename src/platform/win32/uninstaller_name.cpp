// The uninstaller's file name on Windows: the one the installer places beside the executable.
#include "features/uninstall.h"

namespace tovika {

std::string_view uninstaller_file_name() { return "uninstall.exe"; }

}  // namespace tovika
