#include <winsock2.h>
// clang-format off
#include <ws2tcpip.h>
// clang-format on

#include <algorithm>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace corvell::testing {
namespace {

// Winsock is started once for the test process and left running until it ends.
void start_winsock() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("Winsock did not start");
}

SOCKET native(SocketId socket) {
  return static_cast<SOCKET>(socket);
}

}  // namespace

SocketId listen_on_loopback(int& port) {
  start_winsock();
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof(address);
  if (listener == INVALID_SOCKET ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener != INVALID_SOCKET) ::closesocket(listener);
    throw std::runtime_error("the test HTTP server could not start");
  }
  port = ntohs(address.sin_port);
  return static_cast<SocketId>(listener);
}

bool wait_readable(SocketId socket, const std::atomic<bool>& stopping) {
  WSAPOLLFD entry{native(socket), POLLRDNORM, 0};
  while (!stopping.load()) {
    if (::WSAPoll(&entry, 1, 20) > 0) return true;
  }
  return false;
}

SocketId accept_connection(SocketId listener) {
  const SOCKET connection = ::accept(native(listener), nullptr, nullptr);
  return connection == INVALID_SOCKET ? kNoSocket : static_cast<SocketId>(connection);
}

std::ptrdiff_t receive_some(SocketId socket, char* buffer, std::size_t size) {
  return ::recv(native(socket), buffer, static_cast<int>(size), 0);
}

// A non-blocking socket and the server's own wait for room to write. A blocking send of a large
// answer is not used: under Wine it waits in the wineserver and has been seen not to resume when
// the reader drained the connection or closed it, which left the client without the rest of the
// body and the server's thread (and its destructor) waiting for ever.
void send_all(SocketId socket, std::string_view bytes, const std::atomic<bool>& stopping) {
  u_long non_blocking = 1;
  if (::ioctlsocket(native(socket), FIONBIO, &non_blocking) != 0) return;
  WSAPOLLFD entry{native(socket), POLLWRNORM, 0};
  while (!bytes.empty() && !stopping.load()) {
    const int sent = ::send(native(socket), bytes.data(),
                            static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), 0);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      ::WSAPoll(&entry, 1, 20);  // room to write, or another look at `stopping`
    } else {
      return;  // the peer went away
    }
  }
}

void close_socket(SocketId socket) {
  ::closesocket(native(socket));
}

}  // namespace corvell::testing
