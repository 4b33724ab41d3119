// The HTTP transport on Windows: WinHTTP, with the system's TLS and proxy settings. WinHTTP's own
// time-outs are not relied on (some implementations ignore them against a server that accepts
// and never answers): each request runs on a thread of its own and the caller stops waiting at
// the time limit, closing the request's handles, which makes WinHTTP abandon the request.

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/http_client.h"
#include "platform/windows/wide_text.h"

namespace corvell::platform {

struct HttpClient::Handle {};

namespace {

constexpr std::string_view kTimeout = "Timeout was reached";

// WinHTTP's text for an error code (its messages live in winhttp.dll), with the code.
std::string describe(DWORD code) {
  auto text = system_message(code, L"winhttp.dll");
  if (text.empty()) text = "WinHTTP error";
  return text + " (" + std::to_string(code) + ")";
}

// Wide text that is overwritten with zeros before its memory is released (the header with the
// key).
class WipedWide {
 public:
  WipedWide() = default;
  WipedWide(const WipedWide&) = delete;
  WipedWide& operator=(const WipedWide&) = delete;
  ~WipedWide() { ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t)); }
  std::wstring& text() { return text_; }

 private:
  std::wstring text_;
};

// One request, shared by the caller and the thread that performs it.
struct Exchange {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  bool reading_body = false;  // the headers of a 2xx response came: a time-out ends the body
  std::optional<std::expected<HttpResponse, HttpFailure>> result;
  std::vector<HINTERNET> handles;  // session, connection, request; closed once, by either side

  void close_handles() {  // with `mutex` held
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) ::WinHttpCloseHandle(*it);
    handles.clear();
  }
};

std::unexpected<HttpFailure> send_failure(std::string description) {
  return std::unexpected(HttpFailure{HttpFailure::Stage::send, std::move(description)});
}

// Whether the response's Content-Length announces more than kMaxResponseBytes (read as text, the
// form every WinHTTP version answers; a value too long for the buffer is too long anyway).
bool announced_too_long(HINTERNET request) {
  wchar_t text[32]{};
  DWORD size = sizeof text;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             text, &size, WINHTTP_NO_HEADER_INDEX)) {
    return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
  }
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < size / sizeof(wchar_t) && text[i] != L'\0'; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;  // not a length: the body decides
    length = length * 10 + static_cast<std::uint64_t>(text[i] - L'0');
    if (length > kMaxResponseBytes) return true;
  }
  return false;
}

std::expected<HttpResponse, HttpFailure> perform(Exchange& exchange, const std::string& url,
                                                 const std::string& body,
                                                 const std::optional<SecretText>& token) {
  const std::wstring wide_url = wide_from_utf8(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_WINHTTP_UNRECOGNIZED_SCHEME) return send_failure("Unsupported protocol");
    return send_failure("URL using bad/illegal format or missing URL: " + describe(error));
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return send_failure("Unsupported protocol");
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const auto opened = [&](HINTERNET handle) -> bool {
    if (handle == nullptr) return false;
    const std::lock_guard lock(exchange.mutex);
    if (exchange.abandoned) {
      ::WinHttpCloseHandle(handle);
      return false;
    }
    exchange.handles.push_back(handle);
    return true;
  };
  const auto failed = [&](HttpFailure::Stage stage) -> std::unexpected<HttpFailure> {
    const DWORD error = ::GetLastError();
    {
      const std::lock_guard lock(exchange.mutex);
      if (exchange.abandoned) return std::unexpected(HttpFailure{stage, std::string(kTimeout)});
    }
    return std::unexpected(HttpFailure{stage, describe(error)});
  };

  HINTERNET session = ::WinHttpOpen(L"Corvell", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) {
    session = ::WinHttpOpen(L"Corvell", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!opened(session)) return failed(HttpFailure::Stage::send);
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  ::WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

  HINTERNET connection = ::WinHttpConnect(session, host.c_str(), parts.nPort, 0);
  if (!opened(connection)) return failed(HttpFailure::Stage::send);
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  HINTERNET request =
      ::WinHttpOpenRequest(connection, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, secure);
  if (!opened(request)) return failed(HttpFailure::Stage::send);
  ::WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

  WipedWide headers;
  headers.text() = L"Content-Type: application/json\r\n";
  if (token) {
    WipedWide key;
    key.text() = wide_from_utf8(token->view());
    headers.text() += L"Authorization: Bearer ";
    headers.text() += key.text();
    headers.text() += L"\r\n";
  }
  if (!::WinHttpSendRequest(request, headers.text().c_str(),
                            static_cast<DWORD>(headers.text().size()),
                            const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                            static_cast<DWORD>(body.size()), 0) ||
      !::WinHttpReceiveResponse(request, nullptr)) {
    return failed(HttpFailure::Stage::send);
  }
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return failed(HttpFailure::Stage::send);
  }
  if (status < 200 || status > 299) return HttpResponse{static_cast<long>(status), {}};
  {
    const std::lock_guard lock(exchange.mutex);
    exchange.reading_body = true;
  }
  // A body announced longer than the cap is not read at all.
  if (announced_too_long(request)) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::too_large, {}});
  }

  std::string answer;
  for (;;) {
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(request, &available)) return failed(HttpFailure::Stage::body);
    if (available == 0) break;
    if (available > kMaxResponseBytes - answer.size()) {
      return std::unexpected(HttpFailure{HttpFailure::Stage::too_large, {}});
    }
    const std::size_t start = answer.size();
    answer.resize(start + available);
    DWORD read = 0;
    if (!::WinHttpReadData(request, answer.data() + start, available, &read)) {
      return failed(HttpFailure::Stage::body);
    }
    answer.resize(start + read);
    if (read == 0) break;
  }
  return HttpResponse{static_cast<long>(status), std::move(answer)};
}

}  // namespace

HttpClient::HttpClient(std::shared_ptr<Handle> handle, std::chrono::milliseconds time_limit)
    : handle_(std::move(handle)), time_limit_(time_limit) {}

std::expected<HttpClient, std::string> HttpClient::create(std::chrono::milliseconds time_limit) {
  return HttpClient(std::make_shared<Handle>(), time_limit);
}

std::expected<HttpResponse, HttpFailure> HttpClient::post_json(
    const std::string& url, std::string_view body, const SecretText* bearer_token) const {
  auto exchange = std::make_shared<Exchange>();
  std::optional<SecretText> token;
  if (bearer_token != nullptr) token.emplace(bearer_token->view());
  const auto deadline = std::chrono::steady_clock::now() + time_limit_;
  std::thread worker([exchange, url, payload = std::string(body), token = std::move(token)] {
    auto result = perform(*exchange, url, payload, token);
    const std::lock_guard lock(exchange->mutex);
    exchange->close_handles();
    exchange->result = std::move(result);
    exchange->done = true;
    exchange->finished.notify_all();
  });
  worker.detach();  // it ends on its own once its handles are closed

  std::unique_lock lock(exchange->mutex);
  if (!exchange->finished.wait_until(lock, deadline, [&] { return exchange->done; })) {
    exchange->abandoned = true;
    exchange->close_handles();
    const auto stage = exchange->reading_body ? HttpFailure::Stage::body : HttpFailure::Stage::send;
    return std::unexpected(HttpFailure{stage, std::string(kTimeout)});
  }
  if (exchange->abandoned) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::send, std::string(kTimeout)});
  }
  return std::move(*exchange->result);
}

}  // namespace corvell::platform
