// The Linux call signal against a real sound server of the test's own (PulseAudio on a socket in a
// temporary folder, never the developer's session): a recording stream of another process is a
// call, one from a sink's monitor is not, and without a server there is never a call and one
// warning. Skipped where the pulseaudio and parecord programs are not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/call_signal.h"
#include "platform/log_file.h"
#include "support/files.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using tovika::platform::CallSignal;
using tovika::testing::TempDir;

bool have_program(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A child process, ended (SIGTERM, then reaped) when this goes out of scope.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Asks the signal every 20 ms until it answers `want` or `limit` has passed; the last answer.
bool answer_within(CallSignal& signal, bool want, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  bool got = signal.in_call();
  while (got != want && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
    got = signal.in_call();
  }
  return got;
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_program("pulseaudio") || !have_program("parecord") || !have_program("pactl"))
      GTEST_SKIP() << "pulseaudio, parecord or pactl is not installed";
    socket_ = dir_.path() / "native";
    server_ = "unix:" + socket_.string();
    // Everything of the server and its clients lives in the temporary folder.
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    setenv("PULSE_SERVER", server_.c_str(), 1);
    daemon_ = std::make_unique<Child>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--system=false", "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string(),
                                 "--load=module-null-source source_name=mic", "--load=module-null-sink sink_name=out"});
    ASSERT_TRUE(daemon_->started());
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::system("pactl info >/dev/null 2>&1") != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the test's sound server did not start";
      std::this_thread::sleep_for(50ms);
    }
  }

  void TearDown() override {
    daemon_.reset();
    unsetenv("PULSE_SERVER");
  }

  TempDir dir_;
  std::filesystem::path socket_;
  std::string server_;
  std::unique_ptr<Child> daemon_;
};

TEST_F(SoundServerTest, ARecordingStreamIsACallUntilItCloses) {
  const auto signal = tovika::platform::make_call_signal();
  EXPECT_FALSE(answer_within(*signal, true, 500ms)) << "a call with nothing recording";
  {
    Child record({"parecord", "--device=mic", "/dev/null"});
    ASSERT_TRUE(record.started());
    EXPECT_TRUE(answer_within(*signal, true)) << "parecord from a source is not seen";
  }
  EXPECT_FALSE(answer_within(*signal, false)) << "the call did not end with the stream";
}

TEST_F(SoundServerTest, RecordingASinksMonitorIsNoCall) {
  const auto signal = tovika::platform::make_call_signal();
  Child record({"parecord", "--device=out.monitor", "/dev/null"});
  ASSERT_TRUE(record.started());
  // Long enough for the stream to appear, then for the signal to have seen it.
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (std::system("pactl list short source-outputs | grep -q .") != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(answer_within(*signal, true, 500ms)) << "recording a monitor is taken for a call";
  // The signal does see the server: a stream from the source beside it is a call.
  Child mic({"parecord", "--device=mic", "/dev/null"});
  EXPECT_TRUE(answer_within(*signal, true));
}

TEST(NoSoundServer, NeverACallAndOneWarning) {
  TempDir dir;
  tovika::platform::open_process_log(dir.path() / "tovika.log");
  setenv("PULSE_SERVER", ("unix:" + (dir.path() / "none").string()).c_str(), 1);
  const auto signal = tovika::platform::make_call_signal();
  const auto until = std::chrono::steady_clock::now() + 5s;
  std::string log;
  while (log.find("no sound server") == std::string::npos && std::chrono::steady_clock::now() < until) {
    EXPECT_FALSE(signal->in_call());
    std::this_thread::sleep_for(20ms);
    log = tovika::testing::read_file(dir.path() / "tovika.log");
  }
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(signal->in_call());
  log = tovika::testing::read_file(dir.path() / "tovika.log");
  std::size_t warnings = 0;
  for (std::size_t at = log.find("no sound server"); at != std::string::npos; at = log.find("no sound server", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << log;
  unsetenv("PULSE_SERVER");
}

}  // namespace
