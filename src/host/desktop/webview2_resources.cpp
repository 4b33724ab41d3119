/*
 * Answers the view's requests for the app's origin from memory. The address is mapped to a path,
 * the embedded asset is looked up, and its bytes are wrapped in a stream with status and headers.
 * Returning without setting a response is how a request is declined, and the view then goes on
 * with it by itself.
 */
#include "host/desktop/webview2_resources.h"

#include <shlwapi.h>
#include <wrl/client.h>

#include <string>

#include "host/desktop/app_origin.h"
#include "host/desktop/asset_server.h"
#include "host/desktop/content_security_policy.h"
#include "host/desktop/embedded_assets.h"
#include "host/desktop/win32_text.h"

namespace corvell::desktop {

HRESULT answer_web_resource(ICoreWebView2Environment* environment,
                            ICoreWebView2WebResourceRequestedEventArgs* args) {
  Microsoft::WRL::ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request))) return S_OK;
  wchar_t* raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri)) || raw_uri == nullptr) return S_OK;
  const std::string uri = to_utf8(raw_uri);
  CoTaskMemFree(raw_uri);
  const auto path = path_in_app_origin(uri);
  if (!path) return S_OK;

  const AssetResponse answer = serve_asset(embedded_assets(), *path);
  Microsoft::WRL::ComPtr<IStream> body;
  // SHCreateMemStream copies the bytes, so the stream does not depend on `answer`. Attach takes
  // over the reference it returns without adding another.
  body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                static_cast<UINT>(answer.body.size())));
  // Header lines are separated by CRLF, with none after the last. With no-store the view keeps no
  // copy, so a reload reads the assets of the running program.
  const std::wstring headers =
      to_wide("Content-Type: " + std::string(answer.content_type) +
              "\r\nContent-Security-Policy: " + std::string(kContentSecurityPolicy) +
              "\r\nCache-Control: no-store");
  // A status other than 200 or 404 gets the last text, so a new status needs a branch of its own.
  const wchar_t* reason = answer.status == 200   ? L"OK"
                          : answer.status == 404 ? L"Not Found"
                                                 : L"Internal Server Error";
  Microsoft::WRL::ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment->CreateWebResourceResponse(body.Get(), answer.status, reason,
                                                       headers.c_str(), &response))) {
    args->put_Response(response.Get());
  }
  return S_OK;
}

}  // namespace corvell::desktop
