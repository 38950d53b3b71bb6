#pragma once
// Autostart through the current user's Run key, with Task Manager's StartupApproved value.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/autostart.h"

namespace tovika::platform::win32 {

inline constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kStartupApprovedKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Values named `value_name` under both keys of HKEY_CURRENT_USER; enable writes `exe` followed by
// one space (the launch arguments, of which there are none).
std::unique_ptr<Autostart> make_registry_autostart(const std::string& value_name, const std::filesystem::path& exe);

}  // namespace tovika::platform::win32
