#pragma once
// Routes every GLib, GTK and WebKit log record of the process to the standard output and to the
// log file, one formatted line per record, the log domain as the target.
#include <filesystem>

namespace tovika::shell {

void install_log_routing(const std::filesystem::path& log_file);

}  // namespace tovika::shell
