#include "platform/arguments.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/win32/text.h"

namespace tovika::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  std::vector<std::string> out;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) out.push_back(win32::to_utf8(wide[i]));
    LocalFree(wide);
    return out;
  }
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] ? argv[i] : "");
  return out;
}

}  // namespace tovika::platform
