// The options the program answers without starting.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovika::shell {
namespace {

TEST(CommandLine, VersionAndHelpAreAnsweredOthersStartTheProgram) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> output;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--rendering=software"}, std::nullopt},
      {{"--versions", "-help", "version", "--rendering=--version"}, std::nullopt},
      {{"--version"}, "tovika " TOVIKA_VERSION "\n"},
      {{"--rendering=software", "--version"}, "tovika " TOVIKA_VERSION "\n"},
      {{"--help"}, help_text()},
      {{"-h"}, help_text()},
      {{"--help", "--version"}, help_text()},
      {{"--version", "--help"}, version_text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(informational_output(c.args), c.output);
  }
}

}  // namespace
}  // namespace tovika::shell
