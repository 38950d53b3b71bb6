#include "shell/command_line.h"

namespace tovika::shell {

std::string version_text() { return std::string("tovika ") + TOVIKA_VERSION + "\n"; }

std::string help_text() {
  return "Usage: tovika [OPTION]\n"
         "A desktop pet with a pomodoro timer, water and stretch reminders and a slacking watchdog.\n"
         "Starting it while it runs brings the pet to the front.\n"
         "\n"
         "  --rendering=MODE  how the pages are drawn: auto (the default: composited on a GPU,\n"
         "                    software elsewhere), composited or software\n"
         "  --export-stats FILE\n"
         "                    write the daily history and today's counts to FILE (CSV, or JSON\n"
         "                    when FILE ends in .json) and exit, without starting the pet\n"
         "  --version         print the version and exit\n"
         "  -h, --help        print this help and exit\n";
}

std::optional<std::string> informational_output(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--version") return version_text();
    if (arg == "--help" || arg == "-h") return help_text();
  }
  return std::nullopt;
}

}  // namespace tovika::shell
