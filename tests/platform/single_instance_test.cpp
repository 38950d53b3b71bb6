// One instance per user: the lock and socket hand-over, stale leftovers of a crashed instance, and
// the runtime folder choice. Both "launches" happen in this process, each claim with its own
// descriptors, in a folder of the test's own.
#include "platform/single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <thread>

#include "support/fakes.h"
#include "support/main_loop.h"

namespace tovika::platform {
namespace {

using namespace std::chrono_literals;
const std::string kId = "com.orvane.test";

struct Received {
  std::string cwd;
  std::vector<std::string> args;
  Activation activation;
};

using testing::pump_for;
using testing::pump_until;

struct Launch {
  std::vector<std::string> words;
  std::vector<char*> argv;
  explicit Launch(std::vector<std::string> w) : words(std::move(w)) {
    for (auto& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
};

struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  explicit EnvGuard(std::string n) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
  }
  ~EnvGuard() {
    if (old)
      ::setenv(name.c_str(), old->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

struct SingleInstanceTest : ::testing::Test {
  testing::TempDir dir;
  std::vector<Received> received;
  SecondLaunchCallback record = [this](std::string cwd, std::vector<std::string> args, Activation activation) {
    received.push_back({std::move(cwd), std::move(args), std::move(activation)});
  };
  std::unique_ptr<SingleInstance> claim(const std::vector<std::string>& words = {"tovika"}) {
    Launch l(words);
    return claim_single_instance_in(dir.path(), kId, l.argc(), l.argv.data(), record);
  }
  std::filesystem::path socket_path() const { return dir.path() / (kId + ".sock"); }
  std::filesystem::path lock_path() const { return dir.path() / (kId + ".lock"); }
  // Writes `bytes` to the instance's socket as something else than a later launch would, and
  // closes the connection; the main loop runs meanwhile so that the instance reads it.
  void send_raw(const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::thread writer([fd, bytes] {
      (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ::close(fd);
    });
    pump_for(50ms);
    writer.join();
  }
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsOverItsDirectoryAndArgumentsAndEnds) {
  auto first = claim();
  ASSERT_NE(first, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(socket_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  const auto t0 = std::chrono::steady_clock::now();
  auto second = claim({"/usr/bin/tovika", "--flag", "显示 设置", ""});
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 250ms);
  EXPECT_EQ(second, nullptr);

  ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].cwd, std::filesystem::current_path().string());
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"/usr/bin/tovika", "--flag", "显示 设置", ""}));

  // Every later launch is handed over again.
  EXPECT_EQ(claim({"again"}), nullptr);
  ASSERT_TRUE(pump_until([&] { return received.size() == 2; }));
  EXPECT_EQ(received[1].args, std::vector<std::string>{"again"});
}

// The launcher's tokens of a later launch reach the first instance, which raises its window with
// them (the desktop refuses to raise it for a request without one).
TEST_F(SingleInstanceTest, ASecondLaunchHandsOverTheActivationTokensOfItsEnvironment) {
  EnvGuard wayland("XDG_ACTIVATION_TOKEN"), x11("DESKTOP_STARTUP_ID");
  auto first = claim();
  ASSERT_NE(first, nullptr);
  struct Case {
    const char* wayland_token;  // null: unset
    const char* startup_id;
    Activation expected;
  };
  const std::string long_token(1025, 'a');
  const Case cases[] = {
      {nullptr, nullptr, {}},
      {"3f1c0a9e-mutter-token", nullptr, {"3f1c0a9e-mutter-token", ""}},
      {nullptr, "openbox-1234-host-tovika-0_TIME98765", {"", "openbox-1234-host-tovika-0_TIME98765"}},
      {"gnome-shell/Tovika/4321-1-host_TIME77",
       "gnome-shell/Tovika/4321-1-host_TIME77",
       {"gnome-shell/Tovika/4321-1-host_TIME77", "gnome-shell/Tovika/4321-1-host_TIME77"}},
      // Not tokens: control characters, non-ASCII, too long; the launch is still handed over.
      {"bad\ntoken", "id\x01", {}},
      {"jeton-é", long_token.c_str(), {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    if (c.wayland_token)
      ::setenv("XDG_ACTIVATION_TOKEN", c.wayland_token, 1);
    else
      ::unsetenv("XDG_ACTIVATION_TOKEN");
    if (c.startup_id)
      ::setenv("DESKTOP_STARTUP_ID", c.startup_id, 1);
    else
      ::unsetenv("DESKTOP_STARTUP_ID");
    received.clear();
    EXPECT_EQ(claim({"tovika"}), nullptr);
    ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].activation.wayland_token, c.expected.wayland_token)
        << (c.wayland_token ? c.wayland_token : "(unset)");
    EXPECT_EQ(received[0].activation.startup_id, c.expected.startup_id) << (c.startup_id ? c.startup_id : "(unset)");
    EXPECT_EQ(received[0].args, std::vector<std::string>{"tovika"});
  }
}

// A hand-over written by something else than this program's later launch: a token of the wrong type
// makes the message malformed; a string that is no token is dropped and the launch still counts.
TEST_F(SingleInstanceTest, TokensInTheMessageAreCheckedBeforeTheyReachTheWindowSystem) {
  auto first = claim();
  ASSERT_NE(first, nullptr);
  send_raw("{\"cwd\":\"/\",\"args\":[],\"activation_token\":7}\n");
  send_raw("{\"cwd\":\"/\",\"args\":[],\"startup_id\":[\"x\"]}\n");
  pump_for(50ms);
  EXPECT_TRUE(received.empty());
  send_raw("{\"cwd\":\"/\",\"args\":[],\"activation_token\":\"a\\u0000b\",\"startup_id\":\"ok_TIME5\"}\n");
  ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].activation, (Activation{"", "ok_TIME5"}));
}

TEST_F(SingleInstanceTest, AfterTheFirstInstanceEndsTheNextLaunchIsFirst) {
  auto first = claim();
  ASSERT_NE(first, nullptr);
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(socket_path()));
  auto next = claim();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(claim(), nullptr);
  ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
}

TEST_F(SingleInstanceTest, StaleLeftoversOfACrashedInstanceDoNotStopTheNextStart) {
  // What a killed first instance leaves: the lock file (its lock gone with the process) and a
  // socket file nobody listens on.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket_path().c_str());
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);
  { std::ofstream(lock_path()) << ""; }

  const auto t0 = std::chrono::steady_clock::now();
  auto first = claim();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 250ms);
  ASSERT_NE(first, nullptr);
  // The endpoint was bound anew: a later launch reaches this instance.
  EXPECT_EQ(claim({"later"}), nullptr);
  ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].args, std::vector<std::string>{"later"});
}

TEST_F(SingleInstanceTest, ACrashedInstanceInAnotherProcessLeavesNothingInTheWay) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What a first instance holds while it runs: the lock and a listening socket (plain system
    // calls here; GLib is not for a forked child of a threaded process).
    const int lock = ::open(lock_path().c_str(), O_RDWR | O_CREAT, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) ::_exit(3);
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::exists(socket_path()));

  auto first = claim();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(claim(), nullptr);
  ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
}

TEST_F(SingleInstanceTest, ALockHeldWithNobodyListeningStartsAnywaySoon) {
  const int fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const auto t0 = std::chrono::steady_clock::now();
  auto instance = claim();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_NE(instance, nullptr);
  ::close(fd);
}

TEST_F(SingleInstanceTest, NoSafeFolderRunsAsAFirstInstance) {
  Launch l({"tovika"});
  EXPECT_NE(claim_single_instance_in({}, kId, l.argc(), l.argv.data(), record), nullptr);
  EXPECT_NE(claim_single_instance_in({}, kId, l.argc(), l.argv.data(), record), nullptr);
}

TEST_F(SingleInstanceTest, NoCallbackAfterTheInstanceIsGone) {
  auto first = claim();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(claim(), nullptr);  // queued, not yet accepted
  first.reset();
  pump_for(100ms);
  EXPECT_TRUE(received.empty());
}

TEST_F(SingleInstanceTest, MalformedOrForeignMessagesAreIgnored) {
  auto first = claim();
  ASSERT_NE(first, nullptr);
  for (const std::string& junk : {std::string("not json\n"), std::string("{\"cwd\":1,\"args\":[]}\n"),
                                  std::string("{\"cwd\":\"/\",\"args\":[1]}\n"), std::string(100000, 'x')}) {
    send_raw(junk);
    if (HasFatalFailure()) return;
  }
  pump_for(50ms);
  EXPECT_TRUE(received.empty());
  // The instance still takes real hand-overs.
  EXPECT_EQ(claim({"real"}), nullptr);
  ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
}

TEST_F(SingleInstanceTest, AnotherUsersConnectionIsClosedUnread) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(dir.path().c_str(), 0777);
  auto first = claim();
  ASSERT_NE(first, nullptr);
  ::chmod(socket_path().c_str(), 0777);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    const std::string msg = "{\"cwd\":\"/\",\"args\":[\"intruder\"]}\n";
    (void)::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  pump_for(150ms);
  EXPECT_TRUE(received.empty());
}

TEST(SingleInstanceFolder, PrefersAPrivateRuntimeFolderElseAPrivateTemporaryOne) {
  testing::TempDir dir;
  EnvGuard runtime("XDG_RUNTIME_DIR"), tmpdir("TMPDIR");
  const auto run = dir.path() / "run";
  const auto tmp = dir.path() / "tmp";
  std::filesystem::create_directories(run);
  std::filesystem::create_directories(tmp);
  ::chmod(run.c_str(), 0700);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const auto fallback = tmp / (kId + "-" + std::to_string(::getuid()));

  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  EXPECT_EQ(single_instance_folder(kId), run);

  ::chmod(run.c_str(), 0755);  // open to others: not used
  EXPECT_EQ(single_instance_folder(kId), fallback);
  struct stat st {};
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(single_instance_folder(kId), fallback);  // found again, still private

  // Something planted under the temporary folder is refused, never followed or loosened.
  std::filesystem::remove(fallback);
  std::filesystem::create_directory_symlink(run, fallback);
  EXPECT_EQ(single_instance_folder(kId), std::filesystem::path());
  std::filesystem::remove(fallback);
  std::filesystem::create_directory(fallback);
  ::chmod(fallback.c_str(), 0777);
  EXPECT_EQ(single_instance_folder(kId), std::filesystem::path());
}

}  // namespace
}  // namespace tovika::platform
