#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace corvell {

// Why a blocking task produced no value: it threw (this program's "panic") or was dropped before
// it ran because the runtime shut down.
struct TaskFailure {
  std::string description;
};

// Pools of threads: workers run asynchronous units; the blocking pool runs long file-system work
// so that no worker is held for the length of a scan or a move; one ordered thread runs, one at a
// time and in the order given, work whose answers must keep their request order; the waiting pool
// runs calls that wait on a service outside the machine (the model service), so that however long
// such a service takes to answer, it never holds a worker, a blocking or the ordered thread.
// Destroying the runtime stops them all: queued work that has not started is dropped, running
// work is waited for.
class Runtime {
 public:
  // Model calls come one or two at a time (the page allows one of each kind at once).
  static constexpr std::size_t kWaitingThreads = 4;

  Runtime(std::size_t worker_threads, std::size_t blocking_threads,
          std::size_t waiting_threads = kWaitingThreads);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Starts a unit on a worker thread and returns at once.
  void spawn(std::move_only_function<void()> unit);

  // Runs `work` on a blocking thread; then runs `then` with its value, or with the task failure,
  // on a worker thread.
  template <class Work, class Then>
  void run_blocking(Work work, Then then) {
    post_blocking(then_on_worker(std::move(work), std::move(then)));
  }

  // Like run_blocking, on the ordered thread: work handed over one after another runs one after
  // another, in that order (`then` may still run in any order on the workers).
  template <class Work, class Then>
  void run_in_order(Work work, Then then) {
    post_ordered(then_on_worker(std::move(work), std::move(then)));
  }

  // Runs `work`, which waits on an outside service, on the waiting pool; then runs `then` with
  // its value, or with the task failure, on a worker thread.
  template <class Work, class Then>
  void run_waiting(Work work, Then then) {
    post_waiting(then_on_worker(std::move(work), std::move(then)));
  }

 private:
  class Pool;

  template <class Value, class Work>
  static std::expected<Value, TaskFailure> capture(Work& work) {
    try {
      return std::expected<Value, TaskFailure>(std::in_place, work());
    } catch (const std::exception& error) {
      return std::unexpected(TaskFailure{std::string("task panicked: ") + error.what()});
    } catch (...) {
      return std::unexpected(TaskFailure{"task panicked: unknown exception"});
    }
  }

  template <class Work, class Then>
  std::move_only_function<void()> then_on_worker(Work work, Then then) {
    using Value = std::invoke_result_t<Work&>;
    return [this, work = std::move(work), then = std::move(then)]() mutable {
      auto outcome = capture<Value>(work);
      spawn([then = std::move(then), outcome = std::move(outcome)]() mutable {
        then(std::move(outcome));
      });
    };
  }

  void post_blocking(std::move_only_function<void()> job);
  void post_ordered(std::move_only_function<void()> job);
  void post_waiting(std::move_only_function<void()> job);

  std::unique_ptr<Pool> workers_;
  std::unique_ptr<Pool> blocking_;
  std::unique_ptr<Pool> ordered_;
  std::unique_ptr<Pool> waiting_;
};

}  // namespace corvell
