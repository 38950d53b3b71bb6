#pragma once
// One running instance per user. The first instance listens for later launches; a later launch
// hands its working directory, arguments and activation tokens to the first and the caller then
// exits with code 0.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovika::platform {

// What a later launch's launcher gave it for bringing a window to the front: the desktop refuses to
// raise a window of another process without one (focus-stealing prevention), so the first instance
// raises its window with the later launch's token. Empty where the launch had none (started from a
// terminal) or the platform has no such thing.
struct Activation {
  std::string wayland_token;  // XDG_ACTIVATION_TOKEN: an xdg-activation token
  std::string startup_id;     // DESKTOP_STARTUP_ID: an X11 startup-notification id ("…_TIME<t>")
  bool operator==(const Activation&) const = default;
};

// Printable ASCII, at most 1024 bytes: anything else is not a token and reads as none.
inline bool plausible_activation_token(const std::string& token) {
  if (token.size() > 1024) return false;
  for (const unsigned char c : token)
    if (c < 0x20 || c >= 0x7f) return false;
  return true;
}

using SecondLaunchCallback = std::function<void(std::string cwd, std::vector<std::string> args, Activation activation)>;

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
};

// Answers nullptr when another instance runs and took the hand-over (the caller exits 0);
// otherwise this process is the first instance for as long as the returned object lives, and
// `on_second_launch` runs on the thread that runs the default main context / message loop.
// A stale lock or endpoint left by a crashed instance does not count as a running instance. A later
// launch hands over the tokens of its environment (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID) where
// the platform has them.
std::unique_ptr<SingleInstance> claim_single_instance(const std::string& identifier, int argc, char** argv,
                                                      SecondLaunchCallback on_second_launch);

// The same with the folder that holds the lock and the endpoint given (tests use their own).
// An empty folder means there is no safe place for them: the process runs as a first instance
// that no later launch can find.
std::unique_ptr<SingleInstance> claim_single_instance_in(const std::filesystem::path& folder,
                                                         const std::string& identifier, int argc, char** argv,
                                                         SecondLaunchCallback on_second_launch);

// The user's runtime folder for the single-instance objects: $XDG_RUNTIME_DIR when it is a folder
// of this user closed to others, else a folder "<identifier>-<uid>" under the temporary folder,
// created with mode 0700 (refused if someone else owns it or it is open to others). Empty when
// neither can be used.
std::filesystem::path single_instance_folder(const std::string& identifier);

}  // namespace tovika::platform
