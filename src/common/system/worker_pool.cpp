#include "common/system/worker_pool.h"

#include <exception>

#include "common/system/fail_fast.h"

namespace zorvik {

WorkerPool::WorkerPool(std::size_t thread_count, std::string name) : name_(std::move(name)) {
  if (thread_count == 0)
    thread_count = 1;
  threads_.reserve(thread_count);
  for (std::size_t i = 0; i < thread_count; ++i)
    threads_.emplace_back([this] { work(); });
}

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
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::shutdown(QueuedTasks queued) {
  const auto self = std::this_thread::get_id();
  for (const auto& thread : threads_)
    if (thread.get_id() == self)
      fail_fast("worker pool shut down from one of its own workers");

  std::lock_guard shutting_down(shutdown_mutex_);
  std::deque<WorkerTask> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return;
    stopping_ = true;
    if (queued == QueuedTasks::Discard)
      dropped.swap(queue_);
  }
  wake_.notify_all();
  while (!dropped.empty())
    dropped.pop_front();
  for (auto& thread : threads_)
    thread.join();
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
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
    try {
      task();
    } catch (const std::exception& e) {
      fail_fast(std::string("worker task threw: ") + e.what());
    } catch (...) {
      fail_fast("worker task threw");
    }
#else
    task();
#endif
  }
}

}  // namespace zorvik
