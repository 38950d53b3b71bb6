#pragma once
// Options that do their work without starting the program's windows, checked before anything
// else starts: `--export-stats FILE` writes the statistics history and today's counts to FILE
// (CSV, or JSON when FILE ends in ".json").
#include <optional>
#include <string>
#include <vector>

namespace tovika {

// The process's exit code when the arguments ask for one of these options (0 when done, 1 when
// the file cannot be written, 2 for a missing or extra argument, with a message on standard
// error); nothing when the program should start as usual. `args` are the program's arguments as
// UTF-8, its name first (platform/arguments.h).
std::optional<int> run_command_line_option(const std::vector<std::string>& args);

}  // namespace tovika
