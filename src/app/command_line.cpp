#include "app/command_line.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/clock.h"
#include "core/config.h"
#include "features/history.h"
#include "platform/paths.h"

namespace tovika {

std::optional<int> run_command_line_option(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] != "--export-stats") return std::nullopt;
  const char* program = args[0].c_str();
  if (args.size() != 3 || args[2].empty()) {
    std::fprintf(stderr, "usage: %s --export-stats FILE\n", program);
    return 2;
  }
  // The path from UTF-8, on every system (a Windows path in the ANSI code page would lose the
  // characters that page lacks).
  const std::filesystem::path file(std::u8string(args[2].begin(), args[2].end()));
  const SystemClock clock;
  const Status done = export_stats_from_files(platform::data_dir(std::string(config::kIdentifier)), clock, file);
  if (!done) {
    std::fprintf(stderr, "%s: cannot export the statistics to %s: %s\n", program, args[2].c_str(),
                 done.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace tovika
