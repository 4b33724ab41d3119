// The module's HTTP client: libcurl, one easy handle per client.

#include <curl/curl.h>

#include <array>
#include <cstring>

#include "platform/linux/module/module_parts.h"

namespace corvell::platform::online {
namespace {

// A header list that overwrites its strings with zeros before freeing them (one holds the key).
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    for (curl_slist* node = list_; node != nullptr; node = node->next) {
      // Writing through a volatile pointer keeps the compiler from dropping the stores to memory
      // that is about to be freed.
      volatile char* text = node->data;
      for (std::size_t i = 0; text[i] != '\0'; ++i) text[i] = '\0';
    }
    curl_slist_free_all(list_);
  }

  bool append(const char* header) {
    // curl copies the string, so the caller's text may go away afterwards. On failure it returns
    // null and leaves the old list intact, so list_ still owns it.
    curl_slist* grown = curl_slist_append(list_, header);
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
  }
  [[nodiscard]] curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// What the callbacks learn during one transfer.
struct Transfer {
  CURL* curl = nullptr;
  bool headers_done = false;  // the header block of a final (non-1xx) response has ended
  long status = 0;
  bool too_large = false;  // the body passed kMaxResponseBytes; the transfer was stopped
  std::string body;
};

// curl calls this once per header line, and the empty line ends a block. A 100 block followed by a
// 200 block therefore passes here twice, and only the second sets the status that on_body relies
// on.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      transfer.status = status;
      transfer.headers_done = true;
    }
  }
  // Returning any other number would make curl abort the transfer.
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Returning 0 for a non-empty chunk makes curl_easy_perform fail with a write error; post_json
  // checks the status before that code, so the caller still gets the response status.
  if (transfer.status < 200 || transfer.status > 299) return 0;  // not read: stop the transfer
  // Before the first bytes are stored, the announced length can already rule the body out. It is
  // -1 when the server gave none, and then only the running check below applies.
  if (transfer.body.empty()) {
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > static_cast<curl_off_t>(kMaxResponseBytes)) {
      transfer.too_large = true;
      return 0;
    }
  }
  // The stored size never passes the limit, so the subtraction cannot wrap. With a limit of 100
  // and 90 bytes stored, a chunk of 10 fits and one of 11 is refused.
  if (size * count > kMaxResponseBytes - transfer.body.size()) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, size * count);
  return size * count;
}

std::string describe(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  // The error buffer stays empty when curl has nothing to add, and the general text then stands
  // alone.
  if (detail != nullptr && detail[0] != '\0') {
    std::string_view extra(detail);
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.remove_suffix(1);
    text += ": ";
    text += extra;
  }
  return text;
}

// Owns its easy handle and frees it on destruction. The handle carries state from call to call, so
// one transport must not run two requests at once.
class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(CURL* curl) : curl_(curl) {}
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;
  ~CurlTransport() override { curl_easy_cleanup(curl_); }

  std::expected<HttpResponse, HttpFailure> post_json(const std::string& url, std::string_view body,
                                                     const SecretText* bearer_token,
                                                     std::chrono::milliseconds time_limit) override;

 private:
  CURL* curl_;
};

std::expected<HttpResponse, HttpFailure> CurlTransport::post_json(
    const std::string& url, std::string_view body, const SecretText* bearer_token,
    std::chrono::milliseconds time_limit) {
  CURL* curl = curl_;
  // Clears the options of the previous request but keeps open connections, which the next request
  // to the same host can reuse.
  curl_easy_reset(curl);
  std::array<char, CURL_ERROR_SIZE> detail{};
  Transfer transfer;
  transfer.curl = curl;
  HeaderList headers;
  const auto failed = [&](CURLcode code) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::send, describe(code, detail.data())});
  };

  // "Expect:" without a value removes the header curl may add by itself, so a larger body is sent
  // without first waiting for a 100 response.
  bool listed = headers.append("Content-Type: application/json") && headers.append("Expect:");
  if (bearer_token != nullptr) {
    // The joined header is needed only until append has copied it; HeaderList wipes that copy.
    const SecretText header("Authorization: Bearer ", bearer_token->view());
    listed = listed && headers.append(header.c_str());
  }
  if (!listed) return failed(CURLE_OUT_OF_MEMORY);

  // curl does not copy the body: it must stay valid until the transfer ends, and its size is
  // passed because a string_view need not end in a zero. NOSIGNAL keeps curl's timeouts from using
  // signals, which matters in a threaded process. VERIFYHOST 2 demands that the certificate match
  // the host name.
  const CURLcode options[] = {
      curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail.data()),
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str()),
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count())),
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(curl, CURLOPT_POST, 1L),
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data()),
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())),
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()),
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header),
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer),
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body),
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer),
  };
  // An option that was refused ends the request before anything is sent, so it never runs with a
  // setting missing.
  for (const CURLcode option : options) {
    if (option != CURLE_OK) return failed(option);
  }

  const CURLcode code = curl_easy_perform(curl);
  // The header list is freed (and wiped) when this call returns; drop curl's pointer to it.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  // Without a completed final header block an error belongs to the send stage. If curl still
  // reports success, the status is asked for directly.
  if (!transfer.headers_done) {
    if (code != CURLE_OK) return failed(code);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
  }
  // Must come before the checks of too_large and code: on_body stops such a transfer on purpose,
  // which leaves an error in code. The response carries the status and an empty body.
  if (transfer.status < 200 || transfer.status > 299) return HttpResponse{transfer.status, {}};
  // This stop also shows up as a write error in code, so it is told apart before the general body
  // failure.
  if (transfer.too_large) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::too_large, {}});
  }
  // The headers had arrived with a success status, so the failure lies in the body; the part
  // already received is dropped.
  if (code != CURLE_OK) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::body, describe(code, detail.data())});
  }
  return HttpResponse{transfer.status, std::move(transfer.body)};
}

}  // namespace

std::expected<std::unique_ptr<HttpTransport>, std::string> create_curl_transport() {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(std::string("libcurl could not create a handle"));
  // The transport takes over the handle and cleans it up.
  return std::make_unique<CurlTransport>(curl);
}

}  // namespace corvell::platform::online
