// The XDG autostart entry: enable, disable and is-enabled against a real temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/linux/autostart_xdg.h"
#include "support/fakes.h"

namespace tovika::platform {
namespace {

// A file that cannot be opened gives an empty string, so a missing entry shows up as a failed text
// check.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // directory_iterator throws on a missing folder; here that counts as having no entries. The
  // order of names is unspecified, so comparing more than one would need sorting.
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

struct AutostartTest : ::testing::Test {
  testing::TempDir dir;
  // Neither "config" nor "autostart" exists at first, so enable has to create both. The member
  // order matters: folder is built from dir, and autostart from folder.
  std::filesystem::path folder = dir.path() / "config" / "autostart";
  XdgAutostart autostart{folder, std::filesystem::path("/opt/tovika/bin/tovika"), "Tovika"};
};

TEST_F(AutostartTest, EnableWritesOneEntryThatStartsTheExecutable) {
  ASSERT_TRUE(autostart.enable().ok());
  // Enabling twice must rewrite the same file and succeed, not fail on it or add a second one.
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_EQ(entries(folder), std::vector<std::string>{"Tovika.desktop"});
  const std::string text = read_all(folder / "Tovika.desktop");
  // rfind with position 0 tests for a prefix, so the group header must be the very first line. The
  // newlines around the keys below make each match a whole line.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Tovika\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/tovika/bin/tovika\"\n"), std::string::npos) << text;
  auto enabled = autostart.is_enabled();
  ASSERT_TRUE(enabled.ok());
  EXPECT_TRUE(enabled.value());
}

TEST_F(AutostartTest, EnableAfterTheUserSwitchedTheEntryOffSwitchesItOnAgain) {
  std::filesystem::create_directories(folder);
  // The user's switch-off is a mark inside the file, so enable must replace the content and not
  // stop at finding the entry present.
  std::ofstream(folder / "Tovika.desktop") << "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n";
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled().value());
}

TEST_F(AutostartTest, DisableRemovesTheEntry) {
  ASSERT_TRUE(autostart.enable().ok());
  ASSERT_TRUE(autostart.disable().ok());
  // Disabling deletes the file and does not mark it as hidden.
  EXPECT_TRUE(entries(folder).empty());
  EXPECT_FALSE(autostart.is_enabled().value());
}

TEST_F(AutostartTest, DisableWithoutAnEntryFailsWithTheSystemTextAndChangesNothing) {
  std::filesystem::create_directories(folder);
  // A neighbour's entry, which must survive the failed disable.
  std::ofstream(folder / "Other.desktop") << "[Desktop Entry]\n";
  auto result = autostart.disable();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), std::strerror(ENOENT));
  EXPECT_EQ(entries(folder), std::vector<std::string>{"Other.desktop"});

  // A missing folder too: still the system's text, and no folder appears.
  XdgAutostart nowhere(dir.path() / "none", std::filesystem::path("/bin/true"), "Tovika");
  auto missing = nowhere.disable();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), std::strerror(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
}

TEST_F(AutostartTest, IsEnabledReadsTheSwitchedOffMarks) {
  struct Case {
    const char* text;
    bool enabled;
  };
  // Either mark is enough to switch the entry off: Hidden=true, or X-GNOME-Autostart-enabled=false
  // even beside Hidden=false. Spaces around "=" are ignored. An empty file counts as on, because
  // the file exists and nothing in it says otherwise.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=x\n", true},
      {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=x\nHidden = true\n", false},
      {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=x\nHidden=false\nX-GNOME-Autostart-enabled=false\n", false},
      // Keys of another group, and comments, do not switch the entry off.
      {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
      {"[Desktop Entry]\n# Hidden=true\nExec=x\n", true},
      {"", true},
  };
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // is_enabled reads it.
    std::ofstream(folder / "Tovika.desktop", std::ios::trunc) << c.text;
    auto enabled = autostart.is_enabled();
    ASSERT_TRUE(enabled.ok()) << c.text;
    EXPECT_EQ(enabled.value(), c.enabled) << c.text;
  }
  std::filesystem::remove(folder / "Tovika.desktop");
  // A missing entry is a plain "no" here, whereas disable treats it as an error.
  EXPECT_FALSE(autostart.is_enabled().value());
}

TEST_F(AutostartTest, EnableWithoutAKnownExecutableFailsAndWritesNothing) {
  // The constructor accepts a failed executable lookup and keeps it; the error comes out when
  // enable needs the path.
  XdgAutostart unknown(folder, Error{"no executable"}, "Tovika");
  auto result = unknown.enable();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no executable");
  EXPECT_TRUE(entries(folder).empty());
}

TEST_F(AutostartTest, EnableInAFolderThatCannotBeMadeFailsWithTheSystemText) {
  // A regular file takes the place of the parent folder, so creating "config/autostart" fails with
  // ENOTDIR. Unlike a permission error, this also happens when running as root.
  std::ofstream(dir.path() / "config") << "a file where the folder should be";
  auto result = autostart.enable();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), std::strerror(ENOTDIR));
}

TEST(DesktopExecValue, QuotesAndEscapesThePath) {
  struct Case {
    std::string program, value;
  };
  // Two layers of escaping apply. Inside the quotes, a backslash goes before $, `, " and the
  // backslash itself; then the desktop file's string rules double each backslash. So $ ends up
  // with two backslashes before it, and a single backslash becomes four. A percent sign is doubled
  // because % starts a field code, and a newline becomes the two characters \n.
  const Case cases[] = {
      {"/usr/bin/tovika", R"("/usr/bin/tovika")"},
      {"/home/a b/tovika", R"("/home/a b/tovika")"},
      {"/x/50%/t", R"("/x/50%%/t")"},
      {"/x/$HOME/t", R"("/x/\\$HOME/t")"},
      {"/x/`id`/t", R"("/x/\\`id\\`/t")"},
      {"/x/\"q\"/t", R"("/x/\\"q\\"/t")"},
      {"/x/back\\slash", R"("/x/back\\\\slash")"},
      {"/x/new\nline", R"("/x/new\nline")"},
      {"/x/it's;&|<>", R"("/x/it's;&|<>")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.program), c.value) << c.program;
}

TEST(XdgAutostartFolder, FollowsXdgConfigHomeElseHome) {
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied because setenv may invalidate the pointers from getenv. Afterwards the pointers serve
  // just to tell an unset variable from an empty one.
  const std::string saved_config = old_config ? old_config : "";
  const std::string saved_home = old_home ? old_home : "";

  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(xdg_autostart_folder(), std::filesystem::path("/cfg/autostart"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the base directory rules say
  EXPECT_EQ(xdg_autostart_folder(), std::filesystem::path("/home/u/.config/autostart"));
  ::unsetenv("XDG_CONFIG_HOME");
  // An unset variable and a relative one lead to the same fallback under HOME.
  EXPECT_EQ(xdg_autostart_folder(), std::filesystem::path("/home/u/.config/autostart"));

  // The environment belongs to the whole process, so later tests would see the changes. The checks
  // above are EXPECT, not ASSERT, so a failure still reaches this restore.
  if (old_config)
    ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  if (old_home)
    ::setenv("HOME", saved_home.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace tovika::platform
