// The loader functions the app calls, as WebView2Loader.dll exports them: the browser version
// comes from the driver's Chromium; the environment relays to it.

#include "environment.h"
#include "relay.h"
#include "standin_text.h"
#include "webview2_sdk.h"

using corvell::standin::Environment;
using corvell::standin::Json;
using corvell::standin::make_object;
using corvell::standin::Relay;

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  // Without a driver there is no runtime, as the real loader finds none.
  const auto relay = Relay::connect();
  if (!relay) return relay.error();
  const auto answer = (*relay)->call(Json{{"call", "version"}});
  if (!answer) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  return corvell::standin::give_text(answer->value("version", std::string()), version);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  const auto relay = Relay::connect();
  if (!relay) return relay.error();
  (*relay)->send(Json{{"call", "create-environment"},
                      {"userDataFolder", corvell::standin::narrow(user_data_folder)}});
  auto environment = make_object<Environment>(*relay);
  corvell::standin::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(
      handler);
  // Completes later, from the window's message loop, as WebView2 does.
  (*relay)->post([done, environment] { done->Invoke(S_OK, environment.Get()); });
  return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2Environment(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}

}  // extern "C"
