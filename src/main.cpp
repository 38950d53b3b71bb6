#include "app/command_line.h"
#include "platform/arguments.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  if (const auto code = tovika::run_command_line_option(tovika::platform::utf8_arguments(argc, argv))) return *code;
  tovika::run(argc, argv);
}
