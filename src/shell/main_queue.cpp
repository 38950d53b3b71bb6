#include "shell/main_queue.h"

namespace tovika::shell {

void MainQueue::post(std::function<void()> fn) {
  std::lock_guard lock(m_);
  queue_.push_back(std::move(fn));
  if (!woken_) woken_ = wake_();
}

void MainQueue::run() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(m_);
    batch.swap(queue_);
    woken_ = false;  // work posted from here on gets a new run, after this batch
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (...) {
      // A window operation or delivery that throws is dropped; the loop goes on.
    }
  }
}

}  // namespace tovika::shell
