/*
 * Models the two halves of an intercepted web request: the request shown to the app's handler and
 * the response the app builds for it. Both keep headers as an ordered UTF-8 list wrapped in a COM
 * object, and the shared Headers struct does the lookups for the two kinds of collection. Text is
 * narrowed on the way in and copied out with give_text. When the handler is done, WebView calls
 * to_json, which reads the body stream to its end and encodes it for the driver.
 */
#include "web_resource.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "standin_text.h"

namespace corvell::standin {
namespace {

// The ranges must match in length as well as in letters, so "Accept" equals "ACCEPT" but not
// "Accept-Language".
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // tolower is undefined for negative values other than EOF, and char may be signed, hence the
    // casts.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Strips spaces and tabs from both ends only; inner blanks stay, and a text of blanks alone
// becomes empty.
std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Walks a list of headers, starting on the first entry, so a caller reads the current header
// before its first MoveNext.
class HeaderIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}

  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    // Past the end, or on an empty list, neither out-parameter is written.
    if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    if (const HRESULT given = give_text(headers_[at_].first, name); FAILED(given)) return given;
    return give_text(headers_[at_].second, value);
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = at_ < headers_.size() ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    // The position stops at the list's size, so further calls keep answering FALSE instead of
    // running on.
    if (at_ < headers_.size()) ++at_;
    *has = at_ < headers_.size() ? TRUE : FALSE;
    return S_OK;
  }

 private:
  // The iterator's own copy: changing the collection during a walk neither disturbs the walk nor
  // shows up in it.
  HeaderList headers_;
  std::size_t at_ = 0;
};

// What both header collections share.
struct Headers {
  HeaderList list;

  // Returns the first match in list order. With "A: 1" and "a: 2" stored, asking for "A" gives
  // "1"; get_all reaches both. A null name is looked up as an empty one.
  HRESULT get(LPCWSTR name, LPWSTR* value) const {
    const std::string wanted = narrow(name);
    for (const auto& [key, text] : list) {
      if (same_name(key, wanted)) return give_text(text, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  // Copies the matching entries, in order, into a new iterator. No match is still S_OK, with an
  // iterator that has no current header, unlike get, which reports ERROR_NOT_FOUND.
  HRESULT get_all(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** out) const {
    if (out == nullptr) return E_POINTER;
    const std::string wanted = narrow(name);
    HeaderList matching;
    for (const auto& entry : list) {
      if (same_name(entry.first, wanted)) matching.push_back(entry);
    }
    *out = make_object<HeaderIterator>(std::move(matching)).Detach();
    return S_OK;
  }
  HRESULT contains(LPCWSTR name, BOOL* value) const {
    if (value == nullptr) return E_POINTER;
    const std::string wanted = narrow(name);
    *value = std::ranges::any_of(list, [&](const auto& e) { return same_name(e.first, wanted); })
                 ? TRUE
                 : FALSE;
    return S_OK;
  }
  // Passes the whole list by value to the iterator; Detach leaves the caller owning the reference.
  HRESULT iterate(ICoreWebView2HttpHeadersCollectionIterator** out) const {
    if (out == nullptr) return E_POINTER;
    *out = make_object<HeaderIterator>(list).Detach();
    return S_OK;
  }
};

// Request headers can be set and removed but not appended, so SetHeader leaves exactly one entry
// for its name.
class RequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(HeaderList list) : headers_{std::move(list)} {}

  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    return headers_.get(name, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return headers_.get_all(name, out);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    return headers_.contains(name, value);
  }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    // Removing first drops every entry of that name in whatever case, and the new one goes to the
    // end: with A: 1, B: 2, a: 3, setting A to 9 leaves B: 2, A: 9.
    RemoveHeader(name);
    headers_.list.emplace_back(narrow(name), narrow(value));
    return S_OK;
  }
  // Succeeds even when no header has the name, which SetHeader relies on for new names.
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    const std::string wanted = narrow(name);
    std::erase_if(headers_.list, [&](const auto& e) { return same_name(e.first, wanted); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return headers_.iterate(out);
  }

 private:
  Headers headers_;
};

// Response headers can only be added to, so a name may occur several times, as Set-Cookie needs.
class ResponseHeaders final : public ComObject<ICoreWebView2HttpResponseHeaders> {
 public:
  explicit ResponseHeaders(HeaderList list) : headers_{std::move(list)} {}

  // Lets WebResourceResponse::to_json read the entries directly, without COM string copies.
  [[nodiscard]] const HeaderList& list() const { return headers_.list; }

  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    headers_.list.emplace_back(narrow(name), narrow(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    return headers_.contains(name, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    return headers_.get(name, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return headers_.get_all(name, out);
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return headers_.iterate(out);
  }

 private:
  Headers headers_;
};

// Standard padded base64, so that a body of arbitrary bytes fits in a JSON string.
std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for bodies shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form one 24-bit number, cut into four 6-bit digits: "Man" is 0x4D616E, giving
    // 19, 22, 5, 46 and so "TWFu". The casts stop bytes from 0x80 up being sign-extended over
    // their neighbours.
    const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16U) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8U) |
                           static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(value >> 18U) & 63U];
    out += kDigits[(value >> 12U) & 63U];
    out += kDigits[(value >> 6U) & 63U];
    out += kDigits[value & 63U];
  }
  // One or two bytes are left over; the absent ones count as zero bits and show as padding: "M"
  // becomes "TQ==" and "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16U;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8U;
    out += kDigits[(value >> 18U) & 63U];
    out += kDigits[(value >> 12U) & 63U];
    out += i + 1 < bytes.size() ? kDigits[(value >> 6U) & 63U] : '=';
    out += '=';
  }
  return out;
}

// The whole of `stream` from its start.
std::string read_all(IStream* stream) {
  std::string bytes;
  if (stream == nullptr) return bytes;
  // The app may have left the stream's position anywhere after writing it, so reading begins with
  // a seek to offset 0. The position ends up wherever reading stopped.
  const LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  char chunk[65536];
  for (;;) {
    ULONG got = 0;
    const HRESULT read = stream->Read(chunk, sizeof(chunk), &got);
    // Appending comes before the test so that bytes delivered along with a failure are kept. A
    // short read does not end the loop; only zero bytes or an error does.
    bytes.append(chunk, got);
    if (FAILED(read) || got == 0) break;
  }
  return bytes;
}

}  // namespace

// Takes one line per turn: "A: 1\r\nbad\r\nB: x:y" yields A = "1" and B = "x:y". Lines without a
// colon, blank ones included, are skipped.
HeaderList parse_header_lines(std::string_view text) {
  HeaderList headers;
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    // The last line needs no CR LF; emptying the text then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    // Only the first colon separates, so a value such as a URL keeps its own.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return headers;
}

WebResourceRequest::WebResourceRequest(std::string uri, std::string method, HeaderList headers)
    : uri_(std::move(uri)),
      method_(std::move(method)),
      headers_(make_object<RequestHeaders>(std::move(headers))) {}

HRESULT WebResourceRequest::get_Uri(LPWSTR* uri) {
  return give_text(uri_, uri);
}
HRESULT WebResourceRequest::put_Uri(LPCWSTR uri) {
  uri_ = narrow(uri);
  return S_OK;
}
HRESULT WebResourceRequest::get_Method(LPWSTR* method) {
  return give_text(method_, method);
}
HRESULT WebResourceRequest::put_Method(LPCWSTR method) {
  method_ = narrow(method);
  return S_OK;
}
// With no body set this is S_OK and a null stream. Otherwise the caller gets its own reference to
// the same stream, not a copy, so the read position is shared.
HRESULT WebResourceRequest::get_Content(IStream** content) {
  if (content == nullptr) return E_POINTER;
  *content = content_.Get();
  if (*content != nullptr) (*content)->AddRef();
  return S_OK;
}
HRESULT WebResourceRequest::put_Content(IStream* content) {
  // Assigning to the ComPtr takes a reference to the new stream and releases the old; null clears
  // the body.
  content_ = content;
  return S_OK;
}
HRESULT WebResourceRequest::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  if (headers == nullptr) return E_POINTER;
  // Hands out the live collection with a reference added, so header changes by the handler are
  // kept in this request.
  return headers_.CopyTo(headers);
}

WebResourceResponse::WebResourceResponse(IStream* content, int status, std::string reason,
                                         HeaderList headers)
    : content_(content),
      status_(status),
      reason_(std::move(reason)),
      headers_(make_object<ResponseHeaders>(std::move(headers))) {}

Json WebResourceResponse::to_json() const {
  Json headers = Json::array();
  // The downcast holds because headers_ is set only in the constructor, to a ResponseHeaders, and
  // no method replaces it.
  for (const auto& [name, value] : static_cast<ResponseHeaders*>(headers_.Get())->list()) {
    headers.push_back(Json::array({name, value}));
  }
  // A response without a stream gets an empty body string. The stream is read now, so the body is
  // whatever it holds at this moment.
  return Json{{"status", status_},
              {"reason", reason_},
              {"headers", std::move(headers)},
              {"body", base64(read_all(content_.Get()))}};
}

HRESULT WebResourceResponse::get_Content(IStream** content) {
  if (content == nullptr) return E_POINTER;
  *content = content_.Get();
  if (*content != nullptr) (*content)->AddRef();
  return S_OK;
}
HRESULT WebResourceResponse::put_Content(IStream* content) {
  content_ = content;
  return S_OK;
}
HRESULT WebResourceResponse::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  if (headers == nullptr) return E_POINTER;
  // The caller's edits to this collection show up in the next to_json, which reads the same
  // object.
  return headers_.CopyTo(headers);
}
HRESULT WebResourceResponse::get_StatusCode(int* status) {
  if (status == nullptr) return E_POINTER;
  *status = status_;
  return S_OK;
}
HRESULT WebResourceResponse::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}
HRESULT WebResourceResponse::get_ReasonPhrase(LPWSTR* reason) {
  return give_text(reason_, reason);
}
HRESULT WebResourceResponse::put_ReasonPhrase(LPCWSTR reason) {
  reason_ = narrow(reason);
  return S_OK;
}

}  // namespace corvell::standin
