#pragma once
// Per-user folders of the identifier.
#include <filesystem>
#include <string>

namespace tovika::platform {

// Settings and statistics (Linux: $XDG_DATA_HOME/<id>, else ~/.local/share/<id>;
// Windows: RoamingAppData\<id>).
std::filesystem::path data_dir(const std::string& identifier);
// The log folder (Linux: logs/ under the data folder; Windows: LocalAppData\<id>\logs).
std::filesystem::path log_dir(const std::string& identifier);

}  // namespace tovika::platform
