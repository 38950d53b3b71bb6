#include "app/command_line.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/config.h"
#include "features/history.h"
#include "platform/paths.h"

namespace tovika {

std::optional<int> run_command_line_option(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != "--export-stats") return std::nullopt;
  if (argc != 3 || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: %s --export-stats FILE\n", argv[0]);
    return 2;
  }
  // The path as this system hands program arguments over.
  const std::filesystem::path file(argv[2]);
  const SystemClock clock;
  const Status done = export_stats_from_files(platform::data_dir(std::string(config::kIdentifier)), clock, file);
  if (!done) {
    std::fprintf(stderr, "%s: cannot export the statistics to %s: %s\n", argv[0], argv[2], done.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace tovika
