#pragma once

#include <windows.h>
#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace corvell::standin {

using Json = nlohmann::json;

// The stand-in's line to its driver: one TCP connection to 127.0.0.1 on the port named by the
// environment variable CORVELL_WEBVIEW2_DRIVER, carrying one JSON object per line each way.
//   to the driver:   {"call": <name>, ...}  (with "id" when an answer is awaited)
//                    {"reply": <id>, ...}   (the answer to an event that asked for one)
//   from the driver: {"event": <name>, ...} (with "id" when it awaits an answer)
//                    {"reply": <id>, ...}   (the answer to a call)
// Events are delivered on the thread that opened the connection (the app's window thread, as
// WebView2 delivers its events), through a message-only window pumped by the app's own loop.
// When the connection ends, the listener receives {"event": "disconnected"} once.
class Relay {
 public:
  using Listener = std::function<void(const Json&)>;

  // The process's one connection, opened on first use from the calling (window) thread. Fails
  // with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when no driver is named, as the loader does
  // without a runtime, or with the socket's error when the driver cannot be reached.
  static std::expected<std::shared_ptr<Relay>, HRESULT> connect();

  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  ~Relay();

  // Sends one message; any thread. A message after the connection ended is dropped.
  void send(const Json& message);
  // Sends a call with a fresh id and waits (up to 30 s) for its answer; nullopt when none came.
  std::optional<Json> call(Json message);
  // Runs `task` on the window thread, from its message loop.
  void post(std::function<void()> task);
  // Window thread only: where events go (nullptr: dropped).
  void set_listener(Listener listener) { listener_ = std::move(listener); }

 private:
  Relay() = default;
  void read_loop();
  void deliver(const Json& event);
  void run_posted();
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  static constexpr UINT kRunPostedMessage = WM_APP + 0x57;

  SOCKET socket_ = INVALID_SOCKET;
  HWND window_ = nullptr;
  Listener listener_;

  std::mutex send_mutex_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable answered_;
  std::int64_t next_call_ = 1;
  std::map<std::int64_t, Json> answers_;
  std::deque<std::function<void()>> posted_;
  bool connected_ = true;
};

}  // namespace corvell::standin
