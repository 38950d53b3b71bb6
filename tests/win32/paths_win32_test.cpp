// The per-user folders on Windows, the log file in its folder, and the URL opener's scheme rule.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/log_file.h"
#include "platform/open_url.h"
#include "platform/paths.h"
#include "support/win32_support.h"

namespace tovika::platform {
namespace {

std::filesystem::path known(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &raw)));
  std::filesystem::path p = raw ? std::filesystem::path(raw) : std::filesystem::path();
  CoTaskMemFree(raw);
  return p;
}

TEST(Win32Paths, DataInRoamingAppDataAndLogsInLocalAppData) {
  const auto roaming = known(FOLDERID_RoamingAppData);
  const auto local = known(FOLDERID_LocalAppData);
  ASSERT_FALSE(roaming.empty());
  ASSERT_FALSE(local.empty());
  ASSERT_NE(roaming, local);  // the two folders of the profile are distinct
  EXPECT_EQ(data_dir("com.orvane.app"), roaming / L"com.orvane.app");
  EXPECT_EQ(log_dir("com.orvane.app"), local / L"com.orvane.app" / L"logs");
  EXPECT_TRUE(data_dir("com.orvane.app").is_absolute());
}

TEST(Win32Paths, TheLogFileIsWrittenInItsFolderUnderTheProfile) {
  // The folder holds the profile's name, which may be anything: wide paths all the way.
  const auto dir = log_dir("com.orvane.app-测试");
  std::filesystem::create_directories(dir);
  const auto file = dir / L"Tovika.log";
  std::filesystem::remove(file);
  {
    LogFile log(file, 100);
    log.write_line("[2026-03-01][09:05:07][INFO][tovika] 你好");
    log.write_line(std::string(60, 'x'));  // past the limit: started afresh
  }
  EXPECT_EQ(win32_testing::read_file(file), std::string(60, 'x') + "\n");
  std::filesystem::remove_all(dir.parent_path());
}

TEST(Win32OpenUrl, OnlyWebMailAndPhoneAddressesAreOpened) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a?b=c", true},
      {"HTTP://example.org", true},
      {"mailto:someone@example.org", true},
      {"tel:+861234", true},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"ms-settings:display", false},
      {"javascript:alert(1)", false},
      {"\\\\server\\share\\x.exe", false},
      {"", false},
      {":http", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_scheme_allowed(c.url), c.allowed) << c.url;
    // Refused addresses never reach the shell: the call answers an error at once.
    if (!c.allowed) {
      EXPECT_FALSE(open_url(c.url).ok()) << c.url;
    }
  }
}

}  // namespace
}  // namespace tovika::platform
