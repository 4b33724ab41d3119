/*
 * Runs a one-thread HTTP server that records each complete request and answers it with fixed
 * bytes. The constructor opens the listener and starts the thread, which takes connections one
 * after another: read, record, send, then close or hold. The stop flag ends its waits, and the
 * mutex guards the recorded requests, which the test reads from its own thread.
 */
#include "support/local_http_server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "common/json.h"
#include "support/loopback_socket.h"

namespace corvell::testing {
namespace {

std::string lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<ReceivedRequest> read_request(SocketId connection,
                                            const std::atomic<bool>& stopping) {
  std::string data;
  std::array<char, 4096> buffer{};
  std::size_t header_end = std::string::npos;
  std::size_t wanted = 0;
  while (true) {
    if (header_end == std::string::npos) {
      header_end = data.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        const auto head = lower(data.substr(0, header_end));
        // The leading line break ties the match to the start of a header line; the whole pattern
        // is 17 characters, hence the offset below. With the headers ending at 100 and a length of
        // 20, wanted is 100 + 4 + 20 = 124.
        const auto length = head.find("\r\ncontent-length:");
        wanted = header_end + 4 +
                 (length == std::string::npos ? 0 : std::stoul(head.substr(length + 17)));
      }
    }
    // Checked before waiting, because a client that has sent its whole request may keep the
    // connection open and send nothing more.
    if (header_end != std::string::npos && data.size() >= wanted) break;
    if (!wait_readable(connection, stopping)) return std::nullopt;
    const auto count = receive_some(connection, buffer.data(), buffer.size());
    if (count <= 0) return std::nullopt;
    data.append(buffer.data(), static_cast<std::size_t>(count));
  }

  ReceivedRequest request;
  const auto head = data.substr(0, header_end);
  auto line_end = head.find("\r\n");
  const auto request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  request.method = request_line.substr(0, first_space);
  // The target lies between the first and last space: in "GET /v1 HTTP/1.1" these are at 3 and 7,
  // so 3 characters are taken from 4.
  request.target = request_line.substr(first_space + 1, request_line.rfind(' ') - first_space - 1);
  while (line_end != std::string::npos && line_end < head.size()) {
    const auto start = line_end + 2;
    line_end = head.find("\r\n", start);
    const auto line =
        head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    // A repeated header keeps its last value.
    request.headers[lower(line.substr(0, colon))] = value;
  }
  request.body = data.substr(header_end + 4, wanted - header_end - 4);
  return request;
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::string response, Mode mode)
    : response_(std::move(response)), mode_(mode) {
  // Listening comes before the thread starts, so port_ is set once and base_url() can read it
  // without the lock.
  listener_ = listen_on_loopback(port_);
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The thread uses the listener until it ends, so the order must stay: set the flag, join, close.
  stopping_ = true;
  thread_.join();
  close_socket(listener_);
}

std::string LocalHttpServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<ReceivedRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::serve() {
  std::vector<SocketId> held;  // stalled connections, closed when the server stops
  while (wait_readable(listener_, stopping_)) {
    const SocketId connection = accept_connection(listener_);
    if (connection == kNoSocket) continue;
    // Only a connection whose request was read is held; a failed one is closed in stall mode too.
    if (handle(connection) && mode_ == Mode::stall) {
      held.push_back(connection);
    } else {
      close_socket(connection);
    }
  }
  for (const SocketId connection : held) close_socket(connection);
}

bool LocalHttpServer::handle(SocketId connection) {
  auto request = read_request(connection, stopping_);
  if (!request) return false;
  {
    // Recording before sending means that a client holding its answer finds its request in
    // requests(). The lock ends before the send, so a slow peer does not block that call.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(*request));
  }
  send_all(connection, response_, stopping_);
  return true;
}

std::string http_response(int status, const std::string& reason, const std::string& content_type,
                          const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

std::string chat_answer(const std::string& content) {
  const Json body = {
      {"id", "chatcmpl-1"},
      {"model", "served-model"},
      {"choices", Json::array({Json{{"index", 0},
                                    {"message", {{"role", "assistant"}, {"content", content}}}}})}};
  return http_response(200, "OK", "application/json", json::render_compact(body));
}

}  // namespace corvell::testing
