// The uninstall command's order and its error paths, with a scripted process layer over a real
// temporary folder.
#include "features/uninstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/fakes.h"

namespace tovika {
namespace {

// Answers the executable's path as told; existence is the real file system's; starting a program
// is recorded and then tried for real only when asked to.
class ScriptedProcess final : public platform::ProcessLayer {
 public:
  // A Result, so a test can store an Error here and make the executable lookup fail. SetUp
  // replaces this default before each test body runs.
  Result<std::filesystem::path> exe = std::filesystem::path("/nowhere/tovika");
  // While false, spawn_detached records the call and reports success without starting anything, so
  // the script files the tests write need no execute permission.
  bool really_spawn = false;
  // Borrowed from the fixture. The three overrides dereference it without a check, so it must be
  // set before the first call; SetUp does that.
  std::vector<std::string>* journal = nullptr;

  Result<std::filesystem::path> current_exe() override {
    journal->push_back("current_exe");
    return exe;
  }
  bool exists(const std::filesystem::path& p) override {
    journal->push_back("exists:" + p.string());
    return platform::system_process().exists(p);
  }
  Status spawn_detached(const std::filesystem::path& program) override {
    // Recorded before the start is tried, so a start that fails still shows in the journal.
    journal->push_back("spawn:" + program.string());
    if (really_spawn) return platform::system_process().spawn_detached(program);
    return ok_status();
  }
};

struct UninstallTest : ::testing::Test {
  testing::TempDir dir;
  testing::RecordingHost host;
  std::vector<std::string> journal;
  ScriptedProcess process;
  void SetUp() override {
    process.journal = &journal;
    // RecordingHost's disable answers an error when autostart is already off, so the usual
    // starting point is on.
    host.autostart_.enabled = true;
    // No file is created at this path. The command needs just its parent folder, where it looks
    // for "uninstall".
    process.exe = dir.path() / "tovika";
  }
  std::string uninstaller() const { return (dir.path() / "uninstall").string(); }
};

TEST(UninstallerName, IsTheInstalledScriptsName) { EXPECT_EQ(tovika::platform::uninstaller_file_name(), "uninstall"); }

TEST_F(UninstallTest, WithAnUninstallerItHandsOverAndExitsWithZero) {
  // The temporary stream closes at the end of the statement, so the file exists before the command
  // looks for it. Its content is not run here.
  std::ofstream(dir.path() / "uninstall") << "#!/bin/sh\n";
  auto result = uninstall_app(host, process, "zh-CN");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().is_null());
  EXPECT_EQ(host.autostart_.calls, std::vector<std::string>{"disable"});
  EXPECT_FALSE(host.autostart_.enabled);
  // Comparing the whole vector pins the order of the process steps and also fails on an extra or
  // repeated call. Autostart calls go to a list of their own.
  EXPECT_EQ(journal, (std::vector<std::string>{"current_exe", "exists:" + uninstaller(), "spawn:" + uninstaller()}));
  EXPECT_EQ(host.calls, std::vector<std::string>{"exit:0"});
}

TEST_F(UninstallTest, AutostartThatWasNeverOnDoesNotStopTheCommand) {
  host.autostart_.enabled = false;  // disable answers an error
  std::ofstream(dir.path() / "uninstall") << "#!/bin/sh\n";
  auto result = uninstall_app(host, process, "zh-CN");
  ASSERT_TRUE(result.ok()) << result.error();
  // Reaching the exit shows that the error from disable is dropped, not returned.
  EXPECT_EQ(host.calls, std::vector<std::string>{"exit:0"});
}

TEST_F(UninstallTest, ErrorPathsLeaveTheProgramRunningWithAutostartOff) {
  struct Case {
    const char* name;
    const char* language;
    Result<std::filesystem::path> exe;
    std::string error;
    std::vector<std::string> steps;
  };
  // A second folder that stays without an "uninstall" entry, so existence checks in it fail on the
  // real file system.
  testing::TempDir empty;
  // A lookup error is passed on unchanged, while the command's own messages follow the language.
  // The bare path "tovika" has an empty parent, so the command stops before any existence check.
  // The path under "gone" does have a parent, though that folder is missing, so the check is made
  // and answers no.
  const Case cases[] = {
      {"executable unknown", "zh-CN", Error{"No such file or directory"}, "No such file or directory", {"current_exe"}},
      {"no parent", "zh-CN", std::filesystem::path("tovika"), "无法定位安装目录", {"current_exe"}},
      {"no parent, in English",
       "en",
       std::filesystem::path("tovika"),
       "Couldn't find the folder Tovika is installed in",
       {"current_exe"}},
      {"not installed",
       "zh-CN",
       empty.path() / "tovika",
       "未找到卸载程序（非安装版运行）",
       {"current_exe", "exists:" + (empty.path() / "uninstall").string()}},
      {"not installed, in English",
       "en",
       empty.path() / "tovika",
       "No uninstaller found (this copy of Tovika was not installed)",
       {"current_exe", "exists:" + (empty.path() / "uninstall").string()}},
      {"folder gone",
       "zh-CN",
       empty.path() / "gone" / "tovika",
       "未找到卸载程序（非安装版运行）",
       {"current_exe", "exists:" + (empty.path() / "gone" / "uninstall").string()}},
  };
  for (const auto& c : cases) {
    // The host gathers calls and its autostart ends up off, so each case gets a new one. The
    // journal is shared through the process layer and is cleared instead.
    testing::RecordingHost h;
    h.autostart_.enabled = true;
    journal.clear();
    process.exe = c.exe;
    auto result = uninstall_app(h, process, c.language);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(journal, c.steps) << c.name;
    // Holds even where current_exe fails, so disabling autostart must not depend on finding the
    // executable.
    EXPECT_EQ(h.autostart_.calls, std::vector<std::string>{"disable"}) << c.name;
    EXPECT_FALSE(h.autostart_.enabled) << c.name;
    EXPECT_TRUE(h.calls.empty()) << c.name;  // no exit
  }
}

TEST_F(UninstallTest, AFolderNamedUninstallPassesTheExistenceTestButCannotBeStarted) {
  // A directory satisfies exists() but cannot be executed, and the system reports that as EACCES.
  std::filesystem::create_directory(dir.path() / "uninstall");
  // The expected error comes from the system, so the start has to be really tried.
  process.really_spawn = true;
  auto result = uninstall_app(host, process, "zh-CN");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), std::strerror(EACCES));
  EXPECT_EQ(journal, (std::vector<std::string>{"current_exe", "exists:" + uninstaller(), "spawn:" + uninstaller()}));
  EXPECT_FALSE(host.autostart_.enabled);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(UninstallTest, ALinkToTheUninstallerIsFollowed) {
  std::ofstream(dir.path() / "real-uninstall") << "#!/bin/sh\n";
  std::filesystem::create_symlink(dir.path() / "real-uninstall", dir.path() / "uninstall");
  EXPECT_TRUE(uninstall_app(host, process, "zh-CN").ok());
  std::filesystem::remove(dir.path() / "real-uninstall");  // now dangling
  journal.clear();
  // The existence check follows the link to its missing target and answers no, so this reads as
  // not installed. Autostart is already off from the first run, which does not change the outcome.
  auto result = uninstall_app(host, process, "zh-CN");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "未找到卸载程序（非安装版运行）");
}

// The About section learns from the package's note beside bin/ whether a package manager
// installed the program, and which command removes it.
TEST_F(UninstallTest, InstallationInfoReadsThePackagesRemovalNote) {
  struct Case {
    const char* name;
    std::optional<std::string> note;  // nullopt: no note
    std::string want;
  };
  const std::string plain = R"({"packaged":false,"remove_command":null})";
  const Case cases[] = {
      {"own installation", std::nullopt, plain},
      {"package", "sudo apt remove tovika\n", R"({"packaged":true,"remove_command":"sudo apt remove tovika"})"},
      {"first line only, trimmed", "  sudo apt remove tovika \r\nsecond\n",
       R"({"packaged":true,"remove_command":"sudo apt remove tovika"})"},
      {"no line end", "sudo apt remove tovika", R"({"packaged":true,"remove_command":"sudo apt remove tovika"})"},
      {"empty note", "", plain},
      {"blank first line", " \t\nsudo apt remove tovika\n", plain},
  };
  const auto prefix = dir.path() / "usr";
  const auto note = prefix / "share" / "tovika" / "package-removal";
  std::filesystem::create_directories(note.parent_path());
  // The note is found from the executable's path: from usr/bin/tovika up to usr, then down to
  // share/tovika/package-removal. Neither bin nor the executable is created, so the way up must be
  // worked out on the path itself, without the disk.
  process.exe = prefix / "bin" / "tovika";
  for (const auto& c : cases) {
    // Clears the previous case's note, which matters when the next case has none. Removing a
    // missing file is not an error.
    std::filesystem::remove(note);
    // Binary mode keeps "\r\n" as written. The first line is then "  sudo apt remove tovika \r",
    // and trimming must take off the carriage return too. A first line of " \t" trims to nothing
    // and counts as no note, even with a command on the second line.
    if (c.note) std::ofstream(note, std::ios::binary) << *c.note;
    EXPECT_EQ(installation_info(process).dump(), c.want) << c.name;
  }
  // An unknown executable gives the same answer as an unpackaged program, not an error.
  process.exe = Error{"No such file or directory"};
  EXPECT_EQ(installation_info(process).dump(), plain);
}

}  // namespace
}  // namespace tovika
