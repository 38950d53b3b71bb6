// Calls on Linux: a recording stream on the sound server, or a camera opened by another process.
//
// The microphone: the sound server's ordinary client library (libpulse; PipeWire serves the same
// protocol through pipewire-pulse) on a GLib main context of the calling thread's own, with a
// subscription to its source-output events. Each event (and the connection) refreshes the list of
// recording streams; a stream counts when it is not paused (corked), belongs to another process,
// records from a real source rather than a sink's monitor, and is not a level meter (a stream with
// peak detection, as volume controls open). Nothing is asked in a loop: the notices wait in the
// context until in_call() dispatches them.
//
// The camera: inotify on each /dev/video* device for opens and closes by any process (and on /dev
// for devices that come and go); which devices are open is read once from /proc/*/fd at start and
// again whenever the kernel's event queue overflowed. This program never opens a camera itself.
//
// Without a sound server (none running, or no client library connection) the microphone part
// answers false and one warning says so; without inotify the camera part does the same.
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/call_signal.h"
#include "platform/log_file.h"

namespace tovika::platform {

namespace {

constexpr const char* kTarget = "tovika::calls";

bool is_video_name(const char* name) { return std::strncmp(name, "video", 5) == 0 && name[5] >= '0' && name[5] <= '9'; }

// The microphone side: one connection to the sound server on `context`.
class SoundServerWatch {
 public:
  explicit SoundServerWatch(GMainContext* context) {
    loop_ = pa_glib_mainloop_new(context);
    if (!loop_) {
      warn("the sound server's main loop cannot be made");
      return;
    }
    connect();
  }

  ~SoundServerWatch() {
    drop_context();
    if (loop_) pa_glib_mainloop_free(loop_);
  }

  SoundServerWatch(const SoundServerWatch&) = delete;
  SoundServerWatch& operator=(const SoundServerWatch&) = delete;

  bool recording() const { return recording_; }

  // After a lost connection (the sound server restarted) a new one is tried now and then.
  void retry_when_due() {
    if (context_ || !loop_) return;
    if (g_get_monotonic_time() < retry_at_us_) return;
    connect();
  }

 private:
  static constexpr gint64 kRetryUs = 30 * G_USEC_PER_SEC;

  void warn(const std::string& why) {
    if (warned_) return;
    warned_ = true;
    log_record(LogLevel::Warn, kTarget,
               "no sound server to ask (" + why + "): a microphone in use is not seen as a call");
  }

  void connect() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tovika");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.orvane.app");
    context_ = pa_context_new_with_proplist(pa_glib_mainloop_get_api(loop_), "Tovika", props);
    pa_proplist_free(props);
    if (!context_) {
      warn("no client context");
      return;
    }
    pa_context_set_state_callback(context_, &SoundServerWatch::on_state, this);
    pa_context_set_subscribe_callback(context_, &SoundServerWatch::on_event, this);
    // NOAUTOSPAWN: a sound server that is not running is not started for this.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      warn(pa_strerror(pa_context_errno(context_)));
      lost();
    }
  }

  void drop_context() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  void lost() {
    drop_context();
    recording_ = false;
    refreshing_ = false;
    again_ = false;
    retry_at_us_ = g_get_monotonic_time() + kRetryUs;
  }

  static void on_state(pa_context* c, void* self_ptr) {
    auto* self = static_cast<SoundServerWatch*>(self_ptr);
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY: {
        self->was_ready_ = true;
        pa_operation* op = pa_context_subscribe(
            c, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr);
        if (op) pa_operation_unref(op);
        self->refresh();
        break;
      }
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        if (!self->was_ready_) self->warn(pa_strerror(pa_context_errno(c)));
        // Not from inside the context's own callback: the context is dropped on the next pass.
        self->failed_ = true;
        break;
      default:
        break;
    }
  }

  static void on_event(pa_context*, pa_subscription_event_type_t, uint32_t, void* self_ptr) {
    static_cast<SoundServerWatch*>(self_ptr)->refresh();
  }

  // The sources first (which are monitors of a sink), then the recording streams.
  void refresh() {
    if (!context_ || refreshing_) {
      again_ = true;
      return;
    }
    refreshing_ = true;
    again_ = false;
    monitors_.clear();
    streams_ = 0;
    pa_operation* op = pa_context_get_source_info_list(context_, &SoundServerWatch::on_source, this);
    if (op) {
      pa_operation_unref(op);
    } else {
      refreshing_ = false;
    }
  }

  static void on_source(pa_context* c, const pa_source_info* info, int eol, void* self_ptr) {
    auto* self = static_cast<SoundServerWatch*>(self_ptr);
    if (eol < 0) {
      self->refreshing_ = false;
      return;
    }
    if (!eol) {
      if (info->monitor_of_sink != PA_INVALID_INDEX) self->monitors_.insert(info->index);
      return;
    }
    pa_operation* op = pa_context_get_source_output_info_list(c, &SoundServerWatch::on_output, self);
    if (op) {
      pa_operation_unref(op);
    } else {
      self->refreshing_ = false;
    }
  }

  static void on_output(pa_context*, const pa_source_output_info* info, int eol, void* self_ptr) {
    auto* self = static_cast<SoundServerWatch*>(self_ptr);
    if (eol < 0) {
      self->refreshing_ = false;
      return;
    }
    if (!eol) {
      if (self->counts(*info)) ++self->streams_;
      return;
    }
    self->recording_ = self->streams_ > 0;
    self->refreshing_ = false;
    if (self->again_) self->refresh();
  }

  bool counts(const pa_source_output_info& info) const {
    if (info.corked) return false;
    if (monitors_.count(info.source)) return false;
    // Level meters record with peak detection, which the server names as the resampler.
    if (info.resample_method && std::strcmp(info.resample_method, "peaks") == 0) return false;
    if (const char* pid = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
      if (std::to_string(getpid()) == pid) return false;
    }
    return true;
  }

 public:
  // Called after the context's notices were dispatched.
  void settle() {
    if (failed_) {
      failed_ = false;
      lost();
    }
  }

 private:
  pa_glib_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::set<uint32_t> monitors_;
  int streams_ = 0;
  bool recording_ = false;
  bool refreshing_ = false;
  bool again_ = false;
  bool was_ready_ = false;
  bool failed_ = false;
  bool warned_ = false;
  gint64 retry_at_us_ = 0;
};

// The camera side: which /dev/video* devices some process has open.
class CameraWatch {
 public:
  CameraWatch() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      log_record(LogLevel::Warn, kTarget,
                 std::string("no inotify (") + std::strerror(errno) + "): a camera in use is not seen as a call");
      return;
    }
    dev_wd_ = inotify_add_watch(fd_, "/dev", IN_CREATE | IN_DELETE);
    watch_devices();
    count_open_devices();
  }

  ~CameraWatch() {
    if (fd_ >= 0) close(fd_);
  }

  CameraWatch(const CameraWatch&) = delete;
  CameraWatch& operator=(const CameraWatch&) = delete;

  // Reads the notices that arrived (without waiting), then answers.
  bool in_use() {
    if (fd_ < 0) return false;
    alignas(inotify_event) char buf[4096];
    bool rescan = false;
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t off = 0; off < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          rescan = true;
        } else if (e->wd == dev_wd_) {
          if (e->len > 0 && is_video_name(e->name)) rescan = true;
        } else if (const auto it = devices_.find(e->wd); it != devices_.end()) {
          if (e->mask & IN_OPEN) ++it->second.opens;
          if ((e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && it->second.opens > 0) --it->second.opens;
          if (e->mask & IN_IGNORED) devices_.erase(it);
        }
      }
    }
    if (rescan) {
      watch_devices();
      count_open_devices();
    }
    for (const auto& [wd, d] : devices_)
      if (d.opens > 0) return true;
    return false;
  }

 private:
  struct Device {
    std::string path;
    int opens = 0;
  };

  void watch_devices() {
    DIR* dir = opendir("/dev");
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
      if (!is_video_name(entry->d_name)) continue;
      const std::string path = std::string("/dev/") + entry->d_name;
      const int wd = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
      if (wd >= 0 && !devices_.count(wd)) devices_[wd] = Device{path, 0};
    }
    closedir(dir);
  }

  // How many open descriptors of other processes lead to each watched device (a process may not
  // be readable: another user's; those are not counted).
  void count_open_devices() {
    std::map<std::string, int> open;
    const std::string self = std::to_string(getpid());
    if (DIR* proc = opendir("/proc")) {
      while (const dirent* p = readdir(proc)) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9' || self == p->d_name) continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DIR* fd_dir = opendir(fds.c_str());
        if (!fd_dir) continue;
        while (const dirent* f = readdir(fd_dir)) {
          char target[256];
          const std::string link = fds + "/" + f->d_name;
          const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
          if (n <= 0) continue;
          target[n] = '\0';
          if (std::strncmp(target, "/dev/video", 10) == 0) ++open[target];
        }
        closedir(fd_dir);
      }
      closedir(proc);
    }
    for (auto& [wd, d] : devices_) d.opens = open.count(d.path) ? open[d.path] : 0;
  }

  int fd_ = -1;
  int dev_wd_ = -1;
  std::map<int, Device> devices_;
};

class LinuxCallSignal final : public CallSignal {
 public:
  LinuxCallSignal() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    sound_ = std::make_unique<SoundServerWatch>(context_);
    g_main_context_pop_thread_default(context_);
  }

  ~LinuxCallSignal() override {
    sound_.reset();
    while (g_main_context_iteration(context_, FALSE)) {}
    g_main_context_unref(context_);
  }

  bool in_call() override {
    while (g_main_context_iteration(context_, FALSE)) {}
    sound_->settle();
    sound_->retry_when_due();
    const bool camera = camera_.in_use();
    return sound_->recording() || camera;
  }

 private:
  GMainContext* context_ = nullptr;
  std::unique_ptr<SoundServerWatch> sound_;
  CameraWatch camera_;
};

}  // namespace

std::unique_ptr<CallSignal> make_call_signal() { return std::make_unique<LinuxCallSignal>(); }

}  // namespace tovika::platform
