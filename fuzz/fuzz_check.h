#pragma once
// A property check that stays on in every build type: a broken property is a crash for libFuzzer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/json.h"

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace tovika::fuzz {

// Error texts travel to the page as JSON strings: they must print as valid UTF-8.
inline void check_printable(const std::string& text) {
  FUZZ_CHECK(!text.empty());
  (void)Json(text).dump();  // throws (and so crashes the run) on invalid UTF-8
}

}  // namespace tovika::fuzz
