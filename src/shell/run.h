#pragma once
// The start function: assembles the shell, opens the windows, runs the start-up routine and the
// event loop. It never returns; the process ends inside it.

namespace tovika {

[[noreturn]] void run(int argc, char** argv);

}  // namespace tovika
