#include "common/system/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

TEST(WorkerPool, RunsEveryTaskSubmittedFromManyThreadsOnItsWorkers) {
  constexpr int per_thread = 2000;
  std::atomic<int> runs{0};
  std::mutex ids_mutex;
  std::set<std::thread::id> worker_ids;
  {
    WorkerPool pool(4);
    EXPECT_EQ(pool.thread_count(), 4u);
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t)
      submitters.emplace_back([&] {
        for (int i = 0; i < per_thread; ++i)
          ASSERT_TRUE(pool.submit([&] {
            runs.fetch_add(1, std::memory_order_relaxed);
            std::lock_guard lock(ids_mutex);
            worker_ids.insert(std::this_thread::get_id());
          }));
      });
    for (auto& s : submitters)
      s.join();
  }  // the destructor runs what is still queued
  EXPECT_EQ(runs.load(), 4 * per_thread);
  EXPECT_FALSE(worker_ids.contains(std::this_thread::get_id()));
  EXPECT_LE(worker_ids.size(), 4u);
}

std::size_t threads_in_process() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

TEST(WorkerPool, StartsItsThreadsWithTheFirstTask) {
  const std::size_t before = threads_in_process();
  WorkerPool pool(3);
  EXPECT_EQ(pool.thread_count(), 3u);
  EXPECT_EQ(threads_in_process(), before);
  std::promise<void> ran;
  ASSERT_TRUE(pool.submit([&] { ran.set_value(); }));
  ran.get_future().wait();
  EXPECT_EQ(threads_in_process(), before + 3);
}

TEST(WorkerPool, OneWorkerRunsTasksInSubmissionOrderAndTakesMoveOnlyTasks) {
  std::vector<int> order;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 100; ++i) {
      auto value = std::make_unique<int>(i);
      pool.submit([&order, value = std::move(value)] { order.push_back(*value); });
    }
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(order[i], i);
}

// Records whether its task ran, and where and in which order unrun ones were destroyed.
struct Tracker {
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<int> dropped;
  std::vector<std::thread::id> dropped_on;
  std::promise<void> all_dropped;
  int expected_drops = 0;
};

class Tracked {
 public:
  Tracked(Tracker& tracker, int id) : tracker_(&tracker), id_(id) {}
  Tracked(Tracked&& other) noexcept
      : tracker_(std::exchange(other.tracker_, nullptr)), id_(other.id_) {}
  ~Tracked() {
    if (!tracker_)
      return;
    std::lock_guard lock(tracker_->mutex);
    tracker_->dropped.push_back(id_);
    tracker_->dropped_on.push_back(std::this_thread::get_id());
    if (static_cast<int>(tracker_->dropped.size()) == tracker_->expected_drops)
      tracker_->all_dropped.set_value();
  }
  void run() {
    std::lock_guard lock(tracker_->mutex);
    tracker_->ran.push_back(id_);
    tracker_ = nullptr;
  }

 private:
  Tracker* tracker_;
  int id_;
};

TEST(WorkerPool, ShutdownRunsQueuedTasksThenRefusesNewOnes) {
  Tracker tracker;
  std::promise<void> gate;
  WorkerPool pool(1);
  pool.submit([opened = gate.get_future().share()] { opened.wait(); });
  for (int i = 1; i <= 3; ++i)
    pool.submit([t = Tracked(tracker, i)]() mutable { t.run(); });
  std::thread stopper([&] { pool.shutdown(WorkerPool::QueuedTasks::Run); });
  gate.set_value();
  stopper.join();
  EXPECT_EQ(tracker.ran, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(tracker.dropped.empty());
  EXPECT_FALSE(pool.submit([] {}));
  pool.shutdown(WorkerPool::QueuedTasks::Discard);  // a second call does nothing
}

TEST(WorkerPool, ShutdownDiscardDestroysQueuedTasksUnrunInOrderOnTheCallingThread) {
  Tracker tracker;
  tracker.expected_drops = 3;
  auto dropped = tracker.all_dropped.get_future();
  std::promise<void> gate;
  WorkerPool pool(1);
  pool.submit([opened = gate.get_future().share()] { opened.wait(); });
  for (int i = 1; i <= 3; ++i)
    pool.submit([t = Tracked(tracker, i)]() mutable { t.run(); });
  std::thread::id stopper_id;
  std::thread stopper([&] {
    stopper_id = std::this_thread::get_id();
    pool.shutdown(WorkerPool::QueuedTasks::Discard);
  });
  dropped.wait();  // dropped before the busy worker is released
  gate.set_value();
  stopper.join();
  EXPECT_TRUE(tracker.ran.empty());
  EXPECT_EQ(tracker.dropped, (std::vector<int>{1, 2, 3}));
  for (auto id : tracker.dropped_on)
    EXPECT_EQ(id, stopper_id);
  EXPECT_FALSE(pool.submit([] {}));
}

TEST(WorkerPoolDeathTest, ShutdownFromItsOwnWorkerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        WorkerPool pool(1);
        pool.submit([&pool] { pool.shutdown(WorkerPool::QueuedTasks::Run); });
        pool.shutdown(WorkerPool::QueuedTasks::Run);
      },
      "shut down from one of its own workers");
}

}  // namespace
}  // namespace zorvik
