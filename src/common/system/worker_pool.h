#pragma once

#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvik {

// A move-only unit of work (it may own a responder, which cannot be copied).
class WorkerTask {
 public:
  WorkerTask() = default;
  template <class F>
  requires(!std::same_as<std::decay_t<F>, WorkerTask> && std::invocable<std::decay_t<F>&>)
      WorkerTask(F&& body)
      : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(body))) {}

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Impl final : Base {
    template <class G>
    explicit Impl(G&& g) : body(std::forward<G>(g)) {}
    void run() override { body(); }
    F body;
  };
  std::unique_ptr<Base> impl_;
};

// A fixed number of threads running submitted tasks in submission order. The threads start with
// the first task, so a pool made at start-up runs no thread before it has work. Tasks must not
// throw; one that does ends the process.
class WorkerPool {
 public:
  // What shutdown does with tasks still queued.
  enum class QueuedTasks {
    Run,      // the workers run every one before they stop
    Discard,  // they are destroyed unrun, in submission order, on the thread calling shutdown
  };

  // `name` names the worker threads in fail-fast diagnostics. Zero threads is taken as one.
  explicit WorkerPool(std::size_t thread_count, std::string name = "worker");
  // Runs every queued task, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false (and the task destroyed unrun) once shutdown has begun.
  bool submit(WorkerTask task);

  // Stops taking tasks, deals with the queued ones, and joins the workers. Later calls do
  // nothing. Calling it from a worker of this pool ends the process (it would wait for itself).
  void shutdown(QueuedTasks queued);

  // The threads the pool runs once it has started.
  std::size_t thread_count() const { return thread_count_; }

  // One worker per hardware thread, at least one.
  static std::size_t default_thread_count();

 private:
  void work();
  bool is_worker(std::thread::id id);

  const std::string name_;
  const std::size_t thread_count_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<WorkerTask> queue_;
  bool stopping_ = false;
  std::mutex shutdown_mutex_;
  std::vector<std::thread> threads_;  // started by the first submit, under `mutex_`
};

}  // namespace zorvik
