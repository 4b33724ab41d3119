/*
 * One mutex guards both the window handle and the task queue, so nothing can be queued once
 * detach() has cleared them.
 */
#include "host/desktop/win32_ui_thread.h"

#include <utility>

namespace corvell::desktop {

void UiThread::attach(HWND window) {
  const std::lock_guard lock(mutex_);
  window_ = window;
}

void UiThread::detach() {
  // Declared before the lock, so the dropped tasks are destroyed after the mutex is released.
  std::deque<std::move_only_function<void()>> dropped;
  const std::lock_guard lock(mutex_);
  window_ = nullptr;
  dropped.swap(tasks_);
}

void UiThread::post(std::move_only_function<void()> task) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) return;
  // One message serves a whole batch: only the post that finds the queue empty sends it.
  const bool wake = tasks_.empty();
  tasks_.push_back(std::move(task));
  if (wake) PostMessageW(window_, kRunTasksMessage, 0, 0);
}

void UiThread::run_pending() {
  std::deque<std::move_only_function<void()>> ready;
  {
    const std::lock_guard lock(mutex_);
    ready.swap(tasks_);
  }
  // Runs without the lock, so a task may itself call post().
  for (auto& task : ready) task();
}

}  // namespace corvell::desktop
