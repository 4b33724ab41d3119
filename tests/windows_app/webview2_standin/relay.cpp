/*
 * Connects the app's process to the test driver over a loopback TCP socket carrying one JSON
 * object per line. A reader thread splits the incoming bytes into lines: replies wake the thread
 * waiting in call(), and other objects are queued as events. Queued tasks run in the procedure of
 * a hidden message window, so listeners and completion handlers run on the thread that created it.
 * That thread must pump messages, or posted work does not run. One mutex guards the replies, the
 * queue and the connection state, and a second keeps outgoing lines whole.
 */
#include "relay.h"

#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>

namespace corvell::standin {
namespace {

constexpr wchar_t kWindowClass[] = L"CorvellWebView2StandinRelay";

}  // namespace

std::expected<std::shared_ptr<Relay>, HRESULT> Relay::connect() {
  // One connection per process, as one loader serves one app.
  static std::mutex once;
  // Set just at the end of a successful connect, so a failed attempt leaves it empty and the next
  // call tries again.
  static std::shared_ptr<Relay> shared;
  const std::scoped_lock lock(once);
  if (shared) return shared;

  const char* port_text = std::getenv("CORVELL_WEBVIEW2_DRIVER");
  // An unset or empty port variable means that no driver is present, reported as file not found.
  if (port_text == nullptr || *port_text == '\0') {
    return std::unexpected(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  }
  WSADATA data{};
  if (const int failed = WSAStartup(MAKEWORD(2, 2), &data); failed != 0) {
    return std::unexpected(HRESULT_FROM_WIN32(static_cast<DWORD>(failed)));
  }
  std::shared_ptr<Relay> relay(new Relay());
  relay->socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (relay->socket_ == INVALID_SOCKET) {
    return std::unexpected(HRESULT_FROM_WIN32(static_cast<DWORD>(WSAGetLastError())));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port_text)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(relay->socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
      0) {
    return std::unexpected(HRESULT_FROM_WIN32(static_cast<DWORD>(WSAGetLastError())));
  }
  // Messages are small and often awaited, so they are sent at once and not held back to be merged.
  const BOOL no_delay = TRUE;
  setsockopt(relay->socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof(no_delay));

  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = &Relay::window_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kWindowClass;
  RegisterClassExW(&type);  // fails harmlessly when already registered
  // A message-only window is not shown. Windows delivers its messages to the creating thread, so
  // the first caller of connect decides where tasks run.
  relay->window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   type.hInstance, nullptr);
  if (relay->window_ == nullptr) return std::unexpected(HRESULT_FROM_WIN32(GetLastError()));
  // Must come before the reader starts, since the window procedure finds the relay through this
  // value and drops the wake-up if it is null.
  SetWindowLongPtrW(relay->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(relay.get()));

  // The reader lives as long as the process (the relay is never released).
  std::thread([relay] { relay->read_loop(); }).detach();
  shared = relay;
  return relay;
}

Relay::~Relay() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

void Relay::send(const Json& message) {
  // Invalid UTF-8 is replaced, where the default handler would throw. The dump escapes line breaks
  // inside strings, so the newline added below is the one that ends the message.
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  line += '\n';
  const std::scoped_lock lock(send_mutex_);
  std::string_view rest = line;
  while (!rest.empty()) {
    // The socket may take part of the data: if 60 of 100 bytes go out, the loop sends the other
    // 40. The lock is held throughout, so another thread's line cannot land in between.
    const int sent = ::send(socket_, rest.data(), static_cast<int>(rest.size()), 0);
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::optional<Json> Relay::call(Json message) {
  std::int64_t id = 0;
  {
    const std::scoped_lock lock(mutex_);
    id = next_call_++;
  }
  message["id"] = id;
  send(message);
  std::unique_lock lock(mutex_);
  // The lock is not held while sending, so the reply may already be stored here; the predicate is
  // tested before waiting and finds it. Matching by id lets replies arrive in a different order
  // from the calls. Must not run on the reader thread, which has to deliver the reply.
  if (!answered_.wait_for(lock, std::chrono::seconds(30),
                          [&] { return answers_.contains(id) || !connected_; }) ||
      !answers_.contains(id)) {
    return std::nullopt;
  }
  auto answer = std::move(answers_[id]);
  answers_.erase(id);
  return answer;
}

void Relay::post(std::function<void()> task) {
  {
    const std::scoped_lock lock(mutex_);
    posted_.push_back(std::move(task));
  }
  // The task is queued first, so it is there when the message is handled.
  PostMessageW(window_, kRunPostedMessage, 0, 0);
}

void Relay::read_loop() {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    const int got = ::recv(socket_, chunk, sizeof(chunk), 0);
    // Zero means the driver closed the connection, and a negative value is an error; both end the
    // loop.
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    // A chunk can hold several lines or part of one. After {"a":1}, a newline and {"b", the first
    // object is handled and {"b" waits in the buffer for more bytes.
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
      auto message = Json::parse(buffer.substr(0, end), nullptr, false);
      buffer.erase(0, end + 1);
      if (!message.is_object()) continue;
      if (message.contains("reply") && message["reply"].is_number_integer()) {
        const auto id = message["reply"].get<std::int64_t>();
        const std::scoped_lock lock(mutex_);
        answers_[id] = std::move(message);
        answered_.notify_all();
        continue;
      }
      post([this, message = std::move(message)] { deliver(message); });
    }
  }
  {
    const std::scoped_lock lock(mutex_);
    // Wakes waiting calls at once, so they need not sit out their 30 seconds. The lock ends with
    // this block because post takes it again.
    connected_ = false;
    answered_.notify_all();
  }
  post([this] { deliver(Json{{"event", "disconnected"}}); });
}

void Relay::deliver(const Json& event) {
  if (listener_) listener_(event);
}

void Relay::run_posted() {
  for (;;) {
    std::function<void()> task;
    {
      const std::scoped_lock lock(mutex_);
      if (posted_.empty()) return;
      // The task leaves the queue before it runs, and the lock is released, so it may post more
      // work or pump messages without deadlock or a second run. Three posts may all run on the
      // first wake-up; the other two then find the queue empty.
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& error) {
      // A fault of the stand-in itself: said where the test sees it, never the app's to handle.
      std::fprintf(stderr, "webview2-standin: %s\n", error.what());
    }
  }
}

LRESULT CALLBACK Relay::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunPostedMessage) {
    if (auto* relay = reinterpret_cast<Relay*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      relay->run_posted();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvell::standin
