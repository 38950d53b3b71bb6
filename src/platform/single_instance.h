#pragma once
// One running instance per user. The first instance listens for later launches; a later launch
// hands its working directory and arguments to the first and the caller then exits with code 0.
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

}  // namespace tovika::platform
