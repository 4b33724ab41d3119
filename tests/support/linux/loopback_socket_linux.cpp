/*
 * Gives a test HTTP server its sockets, bound to the loopback address only. Waiting and sending
 * work in steps of at most 20 ms, so that a server thread notices `stopping` soon even when the
 * peer stays silent or does not read.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace corvell::testing {

SocketId listen_on_loopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which lets the system pick a free one; getsockname() then writes the
  // chosen port into this same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener >= 0) ::close(listener);
    throw std::runtime_error("the test HTTP server could not start");
  }
  port = ntohs(address.sin_port);
  return listener;
}

bool wait_readable(SocketId socket, const std::atomic<bool>& stopping) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  while (!stopping.load()) {
    // A closed connection also ends the wait, and the next receive then reports it.
    if (::poll(&entry, 1, 20) > 0) return true;
  }
  return false;
}

SocketId accept_connection(SocketId listener) {
  return ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
}

std::ptrdiff_t receive_some(SocketId socket, char* buffer, std::size_t size) {
  return ::recv(static_cast<int>(socket), buffer, size, 0);
}

void send_all(SocketId socket, std::string_view bytes, const std::atomic<bool>& stopping) {
  pollfd entry{static_cast<int>(socket), POLLOUT, 0};
  while (!bytes.empty() && !stopping.load()) {
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
    // test process; MSG_DONTWAIT keeps a full send buffer from blocking past `stopping`. A partial
    // send drops the sent bytes and goes on with the rest.
    const auto sent =
        ::send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      ::poll(&entry, 1, 20);  // room to write, or another look at `stopping`
    } else {
      return;  // the peer went away
    }
  }
}

void close_socket(SocketId socket) {
  ::close(static_cast<int>(socket));
}

}  // namespace corvell::testing
