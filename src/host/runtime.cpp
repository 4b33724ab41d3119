#include "host/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace corvell {

class Runtime::Pool {
 public:
  explicit Pool(std::size_t threads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
      threads_.emplace_back([this] { serve(); });
    }
  }

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  ~Pool() { stop(); }

  // Drops the queued jobs and waits for the running ones. The pool stays valid: a job posted
  // afterwards (by another pool's job still running) is dropped at once.
  void stop() {
    std::deque<std::move_only_function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      dropped.swap(queue_);
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    // Dropped jobs are destroyed here, outside the lock: what they own may still answer.
  }

  void post(std::move_only_function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      queue_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void serve() {
    for (;;) {
      std::move_only_function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        job();
      } catch (...) {
        // A unit that throws has failed on its own; whatever it owned (its responder) answers
        // as it is destroyed. The runtime itself goes on.
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::move_only_function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads,
                 std::size_t waiting_threads)
    : workers_(std::make_unique<Pool>(worker_threads)),
      blocking_(std::make_unique<Pool>(blocking_threads)),
      ordered_(std::make_unique<Pool>(1)),
      waiting_(std::make_unique<Pool>(waiting_threads)) {}

Runtime::~Runtime() {
  // The waiting, ordered and blocking pools stop first: their jobs hand their results to the
  // workers. Every pool lives until all have stopped, since a worker's job may still hand work
  // to a pool that has stopped (it is dropped).
  waiting_->stop();
  ordered_->stop();
  blocking_->stop();
  workers_->stop();
}

void Runtime::spawn(std::move_only_function<void()> unit) {
  workers_->post(std::move(unit));
}

void Runtime::post_blocking(std::move_only_function<void()> job) {
  blocking_->post(std::move(job));
}

void Runtime::post_ordered(std::move_only_function<void()> job) {
  ordered_->post(std::move(job));
}

void Runtime::post_waiting(std::move_only_function<void()> job) {
  waiting_->post(std::move(job));
}

}  // namespace corvell
