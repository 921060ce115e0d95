#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/http/message.h"

namespace zorvik {

// Collects the answers that responders hand over, with the thread each one came from.
class AnswerLog {
 public:
  struct Answer {
    int request = 0;
    HttpResponse response;
    std::thread::id thread;
  };

  void record(int request, HttpResponse response) {
    std::lock_guard lock(mutex_);
    answers_.push_back({request, std::move(response), std::this_thread::get_id()});
    changed_.notify_all();
  }

  // Waits until `count` answers have arrived; false after the timeout.
  bool wait_for(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return answers_.size() >= count; });
  }

  std::vector<Answer> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

class RecordingResponder final : public Responder {
 public:
  RecordingResponder(std::shared_ptr<AnswerLog> log, int request)
      : log_(std::move(log)), request_(request) {}
  void respond(HttpResponse response) override {
    // A second answer to the same request is recorded too, so the count shows it.
    log_->record(request_, std::move(response));
  }

 private:
  std::shared_ptr<AnswerLog> log_;
  int request_;
};

inline ResponderPtr recording_responder(const std::shared_ptr<AnswerLog>& log, int request) {
  return std::make_unique<RecordingResponder>(log, request);
}

}  // namespace zorvik
