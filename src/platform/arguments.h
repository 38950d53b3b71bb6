#pragma once
// The program's command-line arguments as UTF-8, whatever the system hands `main` (on Windows its
// `argv` is in the ANSI code page, which cannot hold every file name a user has).
#include <string>
#include <vector>

namespace tovika::platform {

// The arguments, the program's name first. Linux: `argv` as it is (file names are bytes, shown as
// UTF-8 by the desktop). Windows: the process's wide command line split by the system's rules and
// converted to UTF-8; `argv` when that cannot be had.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace tovika::platform
