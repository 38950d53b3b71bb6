// The main-thread queue both backends share, with a counting wake-up in place of the backend's.
#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace tovika::shell {
namespace {

struct CountingWake {
  int wakes = 0;
  std::vector<bool> answers;  // what the wake-ups answer, in turn; true once these are used up
  std::function<bool()> fn() {
    return [this] {
      const bool ok = static_cast<std::size_t>(wakes) < answers.size() ? answers[wakes] : true;
      ++wakes;
      return ok;
    };
  }
};

TEST(MainQueue, PostsWakeTheBackendOnceAndRunOnlyWhenTheQueueRunsInPostingOrder) {
  CountingWake wake;
  MainQueue queue(wake.fn());
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) queue.post([&order, i] { order.push_back(i); });
  EXPECT_EQ(wake.wakes, 1);
  EXPECT_TRUE(order.empty()) << "post ran its work inline";
  queue.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Nothing waits: a run of an empty queue does nothing, and the next post wakes again.
  queue.run();
  EXPECT_EQ(order.size(), 3u);
  queue.post([&order] { order.push_back(4); });
  EXPECT_EQ(wake.wakes, 2);
}

TEST(MainQueue, WorkPostedDuringARunWaitsForTheNextWakeUpAndAThrowDropsOnlyItsOwnWork) {
  CountingWake wake;
  MainQueue queue(wake.fn());
  std::vector<int> order;
  queue.post([&] {
    order.push_back(1);
    queue.post([&] { order.push_back(3); });
  });
  queue.post([] { throw std::runtime_error("window gone"); });
  queue.post([&] { order.push_back(2); });
  queue.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(wake.wakes, 2);
  queue.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, AWakeUpThatFailedIsAskedForAgainByTheNextPost) {
  CountingWake wake;
  wake.answers = {false};
  MainQueue queue(wake.fn());
  int ran = 0;
  queue.post([&] { ++ran; });
  queue.post([&] { ++ran; });
  queue.post([&] { ++ran; });
  EXPECT_EQ(wake.wakes, 2);  // the failed one, then one that took
  queue.run();
  EXPECT_EQ(ran, 3);
}

TEST(MainQueue, PostsFromSeveralThreadsKeepEachThreadsOrder) {
  CountingWake wake;
  MainQueue queue(wake.fn());
  constexpr int kPerThread = 200;
  std::vector<std::pair<int, int>> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) queue.post([&seen, t, i] { seen.emplace_back(t, i); });
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wake.wakes, 1);
  queue.run();
  ASSERT_EQ(seen.size(), 3u * kPerThread);
  int next[3] = {0, 0, 0};
  for (auto [t, i] : seen) EXPECT_EQ(i, next[t]++) << "thread " << t;
}

}  // namespace
}  // namespace tovika::shell
