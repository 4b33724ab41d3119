#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "common/json.h"

namespace corvell::testing {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Waits until `fd` is readable or the server is told to stop; false when stopping.
bool wait_readable(int fd, int wake) {
  std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
  while (::poll(fds.data(), fds.size(), -1) < 0) {
  }
  return (fds[1].revents & POLLIN) == 0;
}

std::optional<ReceivedRequest> read_request(int connection, int wake) {
  std::string data;
  std::array<char, 4096> buffer{};
  std::size_t header_end = std::string::npos;
  std::size_t wanted = 0;
  while (true) {
    if (header_end == std::string::npos) {
      header_end = data.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        const auto head = lower(data.substr(0, header_end));
        const auto length = head.find("\r\ncontent-length:");
        wanted = header_end + 4 +
                 (length == std::string::npos ? 0 : std::stoul(head.substr(length + 17)));
      }
    }
    if (header_end != std::string::npos && data.size() >= wanted) break;
    if (!wait_readable(connection, wake)) return std::nullopt;
    const auto count = ::recv(connection, buffer.data(), buffer.size(), 0);
    if (count <= 0) return std::nullopt;
    data.append(buffer.data(), static_cast<std::size_t>(count));
  }

  ReceivedRequest request;
  const auto head = data.substr(0, header_end);
  auto line_end = head.find("\r\n");
  const auto request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  request.method = request_line.substr(0, first_space);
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
    request.headers[lower(line.substr(0, colon))] = value;
  }
  request.body = data.substr(header_end + 4, wanted - header_end - 4);
  return request;
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::string response, Mode mode)
    : response_(std::move(response)), mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the test HTTP server could not start");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  const char stop = 's';
  (void)!::write(wake_[1], &stop, 1);
  thread_.join();
  for (const int fd : {listener_, wake_[0], wake_[1]}) ::close(fd);
}

std::string LocalHttpServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<ReceivedRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::serve() {
  std::vector<int> held;  // stalled connections, closed when the server stops
  while (wait_readable(listener_, wake_[0])) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (handle(connection) && mode_ == Mode::stall) {
      held.push_back(connection);
    } else {
      ::close(connection);
    }
  }
  for (const int connection : held) ::close(connection);
}

bool LocalHttpServer::handle(int connection) {
  auto request = read_request(connection, wake_[0]);
  if (!request) return false;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(*request));
  }
  (void)!::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL);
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
