#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace corvell::desktop {

// Carries tasks from any thread to the window's thread: post() queues a task and wakes the
// window with kRunTasksMessage; the window procedure calls run_pending(). Once the window is
// gone (detach), tasks are dropped. Shared by the shell, the bridge and the event sink, which may
// outlive the window.
class UiThread {
 public:
  static constexpr UINT kRunTasksMessage = WM_APP + 1;

  void attach(HWND window);
  void detach();
  void post(std::move_only_function<void()> task);
  void run_pending();

 private:
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::deque<std::move_only_function<void()>> tasks_;
};

}  // namespace corvell::desktop
