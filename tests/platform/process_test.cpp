// The Linux process layer: the running executable, the existence query and detached starts.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fakes.h"

namespace tovika::platform {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool wait_for_file(const std::filesystem::path& p, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(p) && !read_all(p).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Children of this process that have ended and were not waited for.
std::vector<int> zombie_children() {
  std::vector<int> found;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid() && state == 'Z') found.push_back(std::stoi(name));
  }
  return found;
}

TEST(Process, CurrentExeIsThisTestProgram) {
  auto exe = system_process().current_exe();
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_TRUE(exe.value().is_absolute());
  EXPECT_EQ(exe.value().filename(), "process_test");
}

TEST(Process, ExistsFollowsLinksAndAcceptsAnyKindOfFile) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_symlink(dir.path() / "file", dir.path() / "good-link");
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling-link");
  auto& p = system_process();
  EXPECT_TRUE(p.exists(dir.path() / "file"));
  EXPECT_TRUE(p.exists(dir.path() / "folder"));
  EXPECT_TRUE(p.exists(dir.path() / "good-link"));
  EXPECT_FALSE(p.exists(dir.path() / "dangling-link"));
  EXPECT_FALSE(p.exists(dir.path() / "missing"));
  EXPECT_FALSE(p.exists(dir.path() / "file" / "below-a-file"));
}

TEST(Process, SpawnDetachedRunsTheProgramWithoutArgumentsInThisWorkingDirectory) {
  testing::TempDir dir;
  const auto script = dir.path() / "prog with space";
  const auto out = dir.path() / "out";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$(pwd)\" \"$TOVIKA_PROCESS_TEST\" > '" << out.string() << ".tmp'\n"
      << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  ::chmod(script.c_str(), 0755);
  ::setenv("TOVIKA_PROCESS_TEST", "inherited", 1);
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());

  auto started = system_process().spawn_detached(script);
  std::filesystem::current_path(old_cwd);
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_TRUE(wait_for_file(out, std::chrono::seconds(5)));
  EXPECT_EQ(read_all(out), "0|" + std::filesystem::canonical(dir.path()).string() + "|inherited\n");

  // The child is reaped by the layer: no zombie child of this process stays behind. (Waiting for
  // it here would reap it ourselves and prove nothing.)
  bool reaped = false;
  for (int i = 0; i < 400 && !reaped; ++i) {
    reaped = zombie_children().empty();
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(reaped) << zombie_children().size() << " zombie children";
}

TEST(Process, SpawnFailuresAnswerTheSystemMessage) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "a-folder");
  std::ofstream(dir.path() / "not-executable") << "#!/bin/sh\n";
  struct Case {
    std::filesystem::path program;
    int code;
  };
  const Case cases[] = {
      {dir.path() / "a-folder", EACCES},
      {dir.path() / "not-executable", EACCES},
      {dir.path() / "missing", ENOENT},
  };
  for (const auto& c : cases) {
    auto started = system_process().spawn_detached(c.program);
    ASSERT_FALSE(started.ok()) << c.program;
    EXPECT_EQ(started.error(), std::strerror(c.code)) << c.program;
  }
}

TEST(Process, SystemMessageIsTheSystemsText) {
  EXPECT_EQ(system_message(ENOENT), std::strerror(ENOENT));
  EXPECT_EQ(system_message(EACCES), std::strerror(EACCES));
}

}  // namespace
}  // namespace tovika::platform
