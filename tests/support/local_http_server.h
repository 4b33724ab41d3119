#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace corvell::testing {

// One request as the server received it. Header names are lower-cased.
struct ReceivedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;
  std::string body;
};

// A small HTTP/1.1 server on 127.0.0.1 with a random port, answering every request with the
// same raw bytes and closing the connection. With `stall`, it sends only `response` (which may
// be nothing, or the headers and part of a body) and then holds the connection open until the
// server is destroyed, so a client's time limit runs out; it goes on accepting other requests,
// each stalled the same way.
class LocalHttpServer {
 public:
  enum class Mode { answer, stall };

  explicit LocalHttpServer(std::string response, Mode mode = Mode::answer);
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;
  ~LocalHttpServer();

  // "http://127.0.0.1:<port>"
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::vector<ReceivedRequest> requests() const;

 private:
  void serve();
  // Whether a request was read and answered.
  bool handle(SocketId connection);

  std::string response_;
  Mode mode_;
  SocketId listener_ = kNoSocket;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// A complete response with Content-Length and "Connection: close".
[[nodiscard]] std::string http_response(int status, const std::string& reason,
                                        const std::string& content_type, const std::string& body);

// A 200 response whose JSON body carries `content` as choices[0].message.content.
[[nodiscard]] std::string chat_answer(const std::string& content);

}  // namespace corvell::testing
