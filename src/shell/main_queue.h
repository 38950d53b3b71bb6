#pragma once
// The main thread's work queue that both backends' executors share: work posted from any thread
// runs on the main thread in posting order, always later, never inside post(): a main-thread post
// must not overtake work that worker threads queued before it. The backend supplies only the
// wake-up: asked once while the queue waits to be run, it arranges for run() on the main thread.
#include <deque>
#include <functional>
#include <mutex>

namespace tovika::shell {

class MainQueue {
 public:
  // `wake` is called under the queue's lock; it answers false when it could not arrange a run
  // (the next post asks again).
  explicit MainQueue(std::function<bool()> wake) : wake_(std::move(wake)) {}
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Safe from any thread.
  void post(std::function<void()> fn);
  // Main thread: runs what was posted before this run started; what it posts meanwhile waits for
  // the next wake-up. A function that throws is dropped; the others still run.
  void run();

 private:
  std::function<bool()> wake_;
  std::mutex m_;
  std::deque<std::function<void()>> queue_;
  bool woken_ = false;  // a run is arranged and has not yet taken the queue
};

}  // namespace tovika::shell
