#pragma once
// A small tmpfs for tests of a full disk, a read-only folder and a folder that disappears: the
// scenario runs in a child process with a private mount namespace (a user namespace as well when
// not root), so the mount goes away with the child, also when a test dies half-way.
//
//   run_on_small_disk(64 * 1024, [](SmallDisk& disk) { ... EXPECT_...; });
//
// The child's GoogleTest failures are printed as they happen and make the test fail; a system
// that refuses the namespace or the mount skips the test, saying why. Linux only.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"

namespace tovika::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::filesystem::path root) : root_(std::move(root)) {}
  // The mount point (an empty tmpfs at the start).
  const std::filesystem::path& root() const { return root_; }

  // Takes every free byte but `leave` (rounded down to whole pages, the tmpfs's unit) with a
  // filler file.
  void fill(std::size_t leave = 0) {
    const auto filler = root_ / ".filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::vector<char> block(4096, 'f');
    for (;;) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n <= 0) break;
    }
    ::close(fd);
    std::error_code ec;
    const auto size = std::filesystem::file_size(filler, ec);
    ASSERT_FALSE(ec);
    const std::size_t page = 4096;
    const std::size_t give_back = (leave / page) * page;
    if (give_back > 0) std::filesystem::resize_file(filler, size > give_back ? size - give_back : 0);
  }
  // Frees what `fill` took.
  void free() { std::filesystem::remove(root_ / ".filler"); }
  // Bytes a new file can still take.
  std::size_t available() const {
    struct statvfs s {};
    if (::statvfs(root_.c_str(), &s) != 0) return 0;
    return static_cast<std::size_t>(s.f_bavail) * s.f_frsize;
  }
  // Makes the whole tmpfs read-only, or writable again.
  void set_read_only(bool on) {
    const unsigned long flags = MS_REMOUNT | (on ? MS_RDONLY : 0);
    ASSERT_EQ(::mount(nullptr, root_.c_str(), nullptr, flags, nullptr), 0) << std::strerror(errno);
  }

 private:
  std::filesystem::path root_;
};

namespace small_disk_detail {

inline bool write_text(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// In the child: a private mount namespace and a tmpfs of `bytes` at `dir`. "" or why not.
inline std::string enter_and_mount(const std::filesystem::path& dir, std::size_t bytes) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + std::strerror(errno);
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return std::string("cannot map the user in the new user namespace: ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  return {};
}

}  // namespace small_disk_detail

// Runs `scenario` in a child process on a fresh tmpfs of `bytes`; see above.
inline void run_on_small_disk(std::size_t bytes, const std::function<void(SmallDisk&)>& scenario) {
  TempDir mount_point("small-disk");
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << std::strerror(errno);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string refused = small_disk_detail::enter_and_mount(mount_point.path(), bytes);
    if (!refused.empty()) {
      (void)!::write(pipe_fds[1], refused.data(), refused.size());
      ::_exit(77);
    }
    SmallDisk disk(mount_point.path());
    scenario(disk);
    std::fflush(nullptr);
    // _exit: the parent's objects (the mount point among them) are the parent's to clean up.
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  std::string why;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  ASSERT_TRUE(WIFEXITED(status)) << "the scenario's process ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small tmpfs in a private mount namespace here: " << why;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed on the small disk (its failures are printed above)";
}

}  // namespace tovika::testing
