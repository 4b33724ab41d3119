// The Linux HTTP client: libcurl, in the module loaded on the first request (online_module.h).

#include "platform/http_client.h"
#include "platform/linux/online_module.h"

namespace corvell::platform {

// Held through a shared_ptr, so the transport lives until its last owner is gone.
struct HttpClient::Handle {
  std::unique_ptr<online::HttpTransport> transport;
};

HttpClient::HttpClient(std::shared_ptr<Handle> handle, std::chrono::milliseconds time_limit)
    : handle_(std::move(handle)), time_limit_(time_limit) {}

// Loads the module if no earlier call did, then asks it for a transport of this client's own.
// Either step's error text is passed on unchanged; a failed load is remembered, so later calls get
// the same error.
std::expected<HttpClient, std::string> HttpClient::create(std::chrono::milliseconds time_limit) {
  const auto services = online::services();
  if (!services) return std::unexpected(services.error());
  auto transport = (*services)->create_http();
  if (!transport) return std::unexpected(transport.error());
  return HttpClient(std::make_shared<Handle>(Handle{std::move(*transport)}), time_limit);
}

std::expected<HttpResponse, HttpFailure> HttpClient::post_json(
    const std::string& url, std::string_view body, const SecretText* bearer_token) const {
  // The limit given to create() applies to each request separately.
  return handle_->transport->post_json(url, body, bearer_token, time_limit_);
}

}  // namespace corvell::platform
