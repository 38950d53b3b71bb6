#pragma once
// The options a program answers without starting: `--version` and `--help` (also `-h`). Either
// one prints its text on the standard output and ends the program with status 0 before anything
// else happens (no window, no log file, no hand-over to a running instance).
#include <optional>
#include <string>
#include <vector>

namespace tovika::shell {

// "tovika 0.1.1\n": the program's name and the project's version.
std::string version_text();
// What the program does and the options it reads.
std::string help_text();

// The text to print when `args` (the arguments after the program's name) ask for the version or
// the help; the first such option counts. Nothing when neither is asked for.
std::optional<std::string> informational_output(const std::vector<std::string>& args);

}  // namespace tovika::shell
