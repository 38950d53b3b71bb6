// One running instance per user on Linux: a lock file held with flock and a Unix-domain socket
// beside it, both in the user's runtime folder. The first instance holds the lock and listens; a
// later launch finds the lock taken, connects, hands over its working directory, arguments and
// activation tokens as one JSON line and ends. The kernel drops the lock of a process that died, so a crashed first
// instance leaves nothing that stops the next start (its socket file is unlinked and bound anew).
#include "platform/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

namespace tovika::platform {

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;
// How long a later launch keeps trying to reach a first instance that holds the lock but is not
// listening yet (it binds right after taking the lock).
constexpr auto kConnectPatience = std::chrono::milliseconds(300);

bool private_folder_of_user(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// What a later launch hands over to the first instance.
struct Hand {
  std::string cwd;
  std::vector<std::string> args;
  Activation activation;
};

std::string encode(const Hand& hand) {
  nlohmann::json j{{"cwd", hand.cwd}, {"args", hand.args}};
  // Only tokens worth handing over travel; the message of a launch without any stays as it was.
  if (!hand.activation.wayland_token.empty()) j["activation_token"] = hand.activation.wayland_token;
  if (!hand.activation.startup_id.empty()) j["startup_id"] = hand.activation.startup_id;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// An optional token member: absent is none; a value that is no string makes the message malformed;
// a string that is no plausible token reads as none (it never reaches the window system).
bool decode_token(const nlohmann::json& j, const char* key, std::string& out) {
  out.clear();
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  if (auto token = it->get<std::string>(); plausible_activation_token(token)) out = std::move(token);
  return true;
}

bool decode(const std::string& text, Hand& hand) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  auto cwd = j.find("cwd");
  auto args = j.find("args");
  if (cwd == j.end() || !cwd->is_string() || args == j.end() || !args->is_array()) return false;
  hand.cwd = cwd->get<std::string>();
  hand.args.clear();
  for (const auto& a : *args) {
    if (!a.is_string()) return false;
    hand.args.push_back(a.get<std::string>());
  }
  hand.activation = {};
  return decode_token(j, "activation_token", hand.activation.wayland_token) &&
         decode_token(j, "startup_id", hand.activation.startup_id);
}

// The tokens this launch's launcher left in its environment (an implausible one counts as none).
std::string token_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return {};
  std::string token(value);
  return plausible_activation_token(token) ? token : std::string();
}

// Shared between the instance and the reads still in flight, so that a read finishing after the
// instance is gone calls nothing.
struct Receiver {
  SecondLaunchCallback callback;
  bool alive = true;
};

struct PendingRead {
  std::shared_ptr<Receiver> receiver;
  GSocketConnection* connection;
  std::string data;
  char buf[4096];
};

void finish_read(PendingRead* read) {
  g_object_unref(read->connection);
  delete read;
}

void on_read(GObject* source, GAsyncResult* result, gpointer user_data) {
  auto* read = static_cast<PendingRead*>(user_data);
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (n < 0) return finish_read(read);
  read->data.append(read->buf, static_cast<std::size_t>(n));
  const auto newline = read->data.find('\n');
  if (n > 0 && newline == std::string::npos) {
    if (read->data.size() > kMaxMessage) return finish_read(read);
    g_input_stream_read_async(G_INPUT_STREAM(source), read->buf, sizeof read->buf, G_PRIORITY_DEFAULT, nullptr, on_read,
                              read);
    return;
  }
  Hand hand;
  if (read->receiver->alive && decode(read->data.substr(0, newline), hand)) {
    auto receiver = read->receiver;
    finish_read(read);
    if (receiver->alive && receiver->callback)
      receiver->callback(std::move(hand.cwd), std::move(hand.args), std::move(hand.activation));
    return;
  }
  finish_read(read);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user_data) {
  auto* receiver = static_cast<std::shared_ptr<Receiver>*>(user_data);
  // Only this user's own launches may hand over; anything else is closed unread.
  GSocket* socket = g_socket_connection_get_socket(connection);
  GCredentials* creds = g_socket_get_credentials(socket, nullptr);
  if (!creds) return TRUE;
  const uid_t peer = g_credentials_get_unix_user(creds, nullptr);
  g_object_unref(creds);
  if (peer != ::getuid()) return TRUE;

  auto* read = new PendingRead{*receiver, G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}};
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  g_input_stream_read_async(in, read->buf, sizeof read->buf, G_PRIORITY_DEFAULT, nullptr, on_read, read);
  return TRUE;
}

class UnixSingleInstance final : public SingleInstance {
 public:
  UnixSingleInstance(int lock_fd, SecondLaunchCallback callback)
      : lock_fd_(lock_fd), receiver_(std::make_shared<Receiver>(Receiver{std::move(callback)})) {}

  ~UnixSingleInstance() override {
    receiver_->alive = false;
    if (service_) {
      g_socket_service_stop(service_);
      g_socket_listener_close(G_SOCKET_LISTENER(service_));
      g_object_unref(service_);
      // Still holding the lock, so nobody else can have bound this path meanwhile.
      ::unlink(socket_path_.c_str());
    }
    delete receiver_slot_;
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  // Binds the endpoint (replacing a stale one) and listens on the default main context.
  void listen(const std::filesystem::path& socket_path) {
    sockaddr_un addr;
    if (!fill_address(socket_path, addr)) return;
    ::unlink(socket_path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const mode_t old_mask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old_mask);
    if (!bound || ::listen(fd, 8) != 0) {
      ::close(fd);
      return;
    }
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    if (!socket) {
      ::close(fd);
      return;
    }
    service_ = g_socket_service_new();
    const gboolean added = g_socket_listener_add_socket(G_SOCKET_LISTENER(service_), socket, nullptr, nullptr);
    g_object_unref(socket);
    if (!added) {
      g_object_unref(service_);
      service_ = nullptr;
      return;
    }
    receiver_slot_ = new std::shared_ptr<Receiver>(receiver_);
    g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), receiver_slot_);
    g_socket_service_start(service_);
    socket_path_ = socket_path;
  }

 private:
  int lock_fd_;
  std::shared_ptr<Receiver> receiver_;
  std::shared_ptr<Receiver>* receiver_slot_ = nullptr;
  GSocketService* service_ = nullptr;
  std::filesystem::path socket_path_;
};

// The process runs as a first instance that nothing can find (no safe place, no lock).
class Unguarded final : public SingleInstance {};

bool send_all(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Connects to the first instance and hands over; false when no first instance of this user
// answered within the patience.
bool hand_over(const std::filesystem::path& socket_path, const Hand& hand) {
  sockaddr_un addr;
  if (!fill_address(socket_path, addr)) return false;
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      ucred cred{};
      socklen_t len = sizeof cred;
      const bool same_user = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
      const bool sent = same_user && send_all(fd, encode(hand));
      ::close(fd);
      return sent;
    }
    const int err = errno;
    ::close(fd);
    if ((err != ECONNREFUSED && err != ENOENT && err != EAGAIN) || std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::filesystem::path single_instance_folder(const std::string& identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    if (private_folder_of_user(runtime)) return runtime;
  }
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  const auto folder = tmp / (identifier + "-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Whether made just now or found, it must be this user's own folder closed to others (a
  // symbolic link or someone else's folder planted there is refused).
  if (!private_folder_of_user(folder)) return {};
  return folder;
}

std::unique_ptr<SingleInstance> claim_single_instance_in(const std::filesystem::path& folder,
                                                         const std::string& identifier, int argc, char** argv,
                                                         SecondLaunchCallback on_second_launch) {
  if (folder.empty()) return std::make_unique<Unguarded>();
  const auto lock_path = folder / (identifier + ".lock");
  const auto socket_path = folder / (identifier + ".sock");

  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return std::make_unique<Unguarded>();

  int rc;
  while ((rc = ::flock(lock_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
  if (rc == 0) {
    auto instance = std::make_unique<UnixSingleInstance>(lock_fd, std::move(on_second_launch));
    instance->listen(socket_path);
    return instance;
  }
  const int lock_error = errno;
  ::close(lock_fd);
  if (lock_error != EWOULDBLOCK) return std::make_unique<Unguarded>();

  Hand hand;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    hand.cwd = cwd;
    std::free(cwd);
  }
  for (int i = 0; i < argc; ++i) hand.args.emplace_back(argv[i] ? argv[i] : "");
  hand.activation.wayland_token = token_from_environment("XDG_ACTIVATION_TOKEN");
  hand.activation.startup_id = token_from_environment("DESKTOP_STARTUP_ID");
  if (hand_over(socket_path, hand)) return nullptr;
  // The lock is held but nobody of this user answers: start anyway (two instances then run).
  return std::make_unique<Unguarded>();
}

std::unique_ptr<SingleInstance> claim_single_instance(const std::string& identifier, int argc, char** argv,
                                                      SecondLaunchCallback on_second_launch) {
  return claim_single_instance_in(single_instance_folder(identifier), identifier, argc, argv,
                                  std::move(on_second_launch));
}

}  // namespace tovika::platform
