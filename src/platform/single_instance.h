#pragma once
// One running instance per user. The first instance listens for later launches; a later launch
// hands its working directory and arguments to the first and the caller then exits with code 0.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovika::platform {

using SecondLaunchCallback = std::function<void(std::string cwd, std::vector<std::string> args)>;

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
};

// Answers nullptr when another instance runs and took the hand-over (the caller exits 0);
// otherwise this process is the first instance for as long as the returned object lives, and
// `on_second_launch` runs on the thread that runs the default main context / message loop.
// A stale lock or endpoint left by a crashed instance does not count as a running instance.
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
