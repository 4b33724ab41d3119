#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/secret_text.h"

namespace corvell::platform {

// The longest body of a 2xx response that a client reads. A longer one (announced by its
// Content-Length or found while reading) ends the transfer with Stage::too_large, so a service
// answering without end cannot fill the memory. Every transport keeps this limit.
inline constexpr std::size_t kMaxResponseBytes = std::size_t{4} * 1024 * 1024;

// A response whose headers arrived. The body is read only for a status in 200 to 299.
struct HttpResponse {
  long status = 0;
  std::string body;
};

// Why a post produced no usable response. The description is the client's (libcurl's message and
// its detail) and never contains the bearer token.
struct HttpFailure {
  enum class Stage {
    send,       // nothing came back: address, name resolution, connection, TLS, time limit
    body,       // the headers of a 2xx response came, reading its body failed
    too_large,  // the body of a 2xx response is longer than kMaxResponseBytes
  };
  Stage stage = Stage::send;
  std::string description;
};

// One HTTP(S) client with a total time limit per request (from the start of the connection until
// the body has been read). TLS certificates are verified; only http and https are spoken;
// redirects are not followed.
class HttpClient {
 public:
  [[nodiscard]] static std::expected<HttpClient, std::string> create(
      std::chrono::milliseconds time_limit);

  // Posts `body` as application/json, with "Authorization: Bearer <token>" when a token is given.
  [[nodiscard]] std::expected<HttpResponse, HttpFailure> post_json(
      const std::string& url, std::string_view body, const SecretText* bearer_token) const;

 private:
  struct Handle;
  HttpClient(std::shared_ptr<Handle> handle, std::chrono::milliseconds time_limit);

  std::shared_ptr<Handle> handle_;
  std::chrono::milliseconds time_limit_;
};

}  // namespace corvell::platform
