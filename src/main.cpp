#include "app/command_line.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  if (const auto code = tovika::run_command_line_option(argc, argv)) return *code;
  tovika::run(argc, argv);
}
