/*
 * Runs move-only tasks on a fixed set of threads that all pop one FIFO queue, guarded by mutex_,
 * with wake_ signalling new work or stopping. submit queues a task and starts every thread along
 * with the first one. Each worker loops in work until stopping_ is set and the queue is empty.
 * shutdown sets stopping_, wakes all workers and joins them.
 */
#include "common/system/worker_pool.h"

#include "common/system/exception_guard.h"
#include "common/system/fail_fast.h"

namespace zorvik {

WorkerPool::WorkerPool(std::size_t thread_count, std::string name)
    : name_(std::move(name)), thread_count_(thread_count == 0 ? 1 : thread_count) {}

WorkerPool::~WorkerPool() {
  shutdown(QueuedTasks::Run);
}

std::size_t WorkerPool::default_thread_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

bool WorkerPool::submit(WorkerTask task) {
  if (!task)
    return false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return false;
    queue_.push_back(std::move(task));
    // Starting the threads inside mutex_ means two racing first submits start only one set of
    // threads.
    if (threads_.empty()) {
      threads_.reserve(thread_count_);
      for (std::size_t i = 0; i < thread_count_; ++i)
        threads_.emplace_back([this] { work(); });
    }
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::shutdown(QueuedTasks queued) {
  if (is_worker(std::this_thread::get_id()))
    fail_fast("worker pool shut down from one of its own workers");

  // Held through the joins, so a second concurrent caller returns only after the workers have
  // ended.
  std::lock_guard shutting_down(shutdown_mutex_);
  std::deque<WorkerTask> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return;
    stopping_ = true;
    // Discarded tasks are moved out so that their destructors run after mutex_ is released.
    if (queued == QueuedTasks::Discard)
      dropped.swap(queue_);
  }
  wake_.notify_all();
  while (!dropped.empty())
    dropped.pop_front();
  // No thread starts once stopping_ is set: the list is final.
  for (auto& thread : threads_)
    thread.join();
}

bool WorkerPool::is_worker(std::thread::id id) {
  std::lock_guard lock(mutex_);
  for (const auto& thread : threads_)
    if (thread.get_id() == id)
      return true;
  return false;
}

void WorkerPool::work() {
  set_current_thread_name(name_.c_str());
  for (;;) {
    WorkerTask task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty())
        return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(task);
  }
}

}  // namespace zorvik
