#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com_object.h"
#include "relay.h"
#include "webview2_sdk.h"

namespace corvell::standin {

// HTTP headers in their order, names compared without regard to case.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "Name: value" lines separated by CR LF, as CreateWebResourceResponse takes them.
[[nodiscard]] HeaderList parse_header_lines(std::string_view text);

// The request the driver relayed: URI, method and headers; no body (the page's requests to the
// app are GETs).
class WebResourceRequest final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  WebResourceRequest(std::string uri, std::string method, HeaderList headers);

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::string uri_;
  std::string method_;
  ComPtr<ICoreWebView2HttpRequestHeaders> headers_;
  ComPtr<IStream> content_;
};

// The shell's answer: status, reason, headers and an IStream body, read whole when relayed.
class WebResourceResponse final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  WebResourceResponse(IStream* content, int status, std::string reason, HeaderList headers);

  // The answer as the driver takes it: {status, reason, headers: [[name, value]...], body}
  // with the body in base64.
  [[nodiscard]] Json to_json() const;

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  ComPtr<ICoreWebView2HttpResponseHeaders> headers_;
};

}  // namespace corvell::standin
