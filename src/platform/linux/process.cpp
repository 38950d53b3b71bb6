// The running executable and starting other programs, on Linux.
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tovika::platform {

std::string system_message(int code) {
  char buf[256];
  // GNU strerror_r answers a pointer that may or may not be `buf`.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(code);
}

namespace {

class LinuxProcess final : public ProcessLayer {
 public:
  Result<std::filesystem::path> current_exe() override {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Error{system_message(ec.value())};
    return p;
  }

  bool exists(const std::filesystem::path& p) override {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
  }

  Status spawn_detached(const std::filesystem::path& program) override {
    posix_spawnattr_t attr;
    if (int rc = posix_spawnattr_init(&attr); rc != 0) return Error{system_message(rc)};
    // The new program starts with the default signal handling and an empty mask, whatever this
    // process (GLib, the webview) changed for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    // Same working directory, environment and standard handles; no shell in between.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return Error{system_message(rc)};

    // Not waited for by the caller; a small reaper collects its exit status so that no zombie
    // stays behind while this process lives.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return ok_status();
  }
};

}  // namespace

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

ProcessLayer& system_process() {
  static LinuxProcess process;
  return process;
}

}  // namespace tovika::platform
