#pragma once

// The socket calls of the test HTTP server, one implementation per platform
// (tests/support/linux, tests/support/windows).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvell::testing {

using SocketId = std::intptr_t;
inline constexpr SocketId kNoSocket = -1;

// A listening TCP socket on 127.0.0.1 with a port the system chose; throws when it cannot.
[[nodiscard]] SocketId listen_on_loopback(int& port);

// Waits until the socket is readable (true) or `stopping` is set (false).
[[nodiscard]] bool wait_readable(SocketId socket, const std::atomic<bool>& stopping);

[[nodiscard]] SocketId accept_connection(SocketId listener);

// Bytes received (0 at the end, negative on failure).
[[nodiscard]] std::ptrdiff_t receive_some(SocketId socket, char* buffer, std::size_t size);

// Sends the bytes until they are all sent, the peer goes away (no failure of the server) or
// `stopping` is set. It never blocks in the system for longer than a short wait for room to
// write, so a peer that stops reading cannot hold the server beyond its own end.
void send_all(SocketId socket, std::string_view bytes, const std::atomic<bool>& stopping);

void close_socket(SocketId socket);

}  // namespace corvell::testing
