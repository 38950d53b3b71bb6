#pragma once
// Broken start-up invariants end the program: the message goes to the standard error stream and
// the process ends with code 101, without running destructors (background threads may still run).
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tovika::shell {

[[noreturn]] inline void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace tovika::shell
