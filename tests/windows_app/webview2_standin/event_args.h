/*
 * Carries event data from the driver to the app's handlers and their answers back. An object is
 * built with the event's values, handlers read them through the COM getters and may store an
 * answer through the setters, and the code that raised the event then reads it through a plain
 * accessor such as cancelled(). Because deferrals are refused, that answer must be in place when
 * Invoke returns. One object can serve several handlers in turn, so a later handler sees and can
 * replace what an earlier one set.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "com_object.h"
#include "standin_text.h"
#include "web_resource.h"
#include "webview2_sdk.h"

namespace corvell::standin {

// The arguments of the events the stand-in raises. Each holds what the driver sent and records
// what the handlers answered (response, cancel, handled). No deferrals: handlers answer inside
// Invoke, as the app's do.

class WebResourceRequestedArgs final
    : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  WebResourceRequestedArgs(ComPtr<ICoreWebView2WebResourceRequest> request,
                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : request_(std::move(request)), context_(context) {}

  // A borrowed pointer, with no reference added: it is good while this object lives and the
  // response is not replaced. Null means that no handler supplied a response.
  [[nodiscard]] ICoreWebView2WebResourceResponse* response() const { return response_.Get(); }

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (request == nullptr) return E_POINTER;
    return request_.CopyTo(request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    // No response yet is still a success: the caller gets S_OK and a null pointer.
    if (response == nullptr) return E_POINTER;
    *response = response_.Get();
    // COM out pointers carry a reference the caller must release, and Get() does not add one.
    if (*response != nullptr) (*response)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Assigning to the ComPtr takes a reference to the new response and releases the former one.
    // Passing null clears an earlier answer.
    response_ = response;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    if (context == nullptr) return E_POINTER;
    *context = context_;
    return S_OK;
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, bool user_initiated, bool redirected, UINT64 id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), redirected_(redirected), id_(id) {}

  // Read after the handlers have run; it stays false if none of them called put_Cancel.
  [[nodiscard]] bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return put(value, user_initiated_);
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    return put(value, redirected_);
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return put(cancel, cancel_); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    // BOOL is an int, so a nonzero value such as 2 counts as true. The last call wins: a handler
    // that puts FALSE undoes an earlier cancel.
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  // Shared by the BOOL getters of this class: it rejects a null out pointer and turns the bool
  // into exactly TRUE or FALSE.
  static HRESULT put(BOOL* out, bool value) {
    if (out == nullptr) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
  }

  std::string uri_;
  bool user_initiated_;
  bool redirected_;
  UINT64 id_;
  bool cancel_ = false;
};

class NewWindowRequestedArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowRequestedArgs(std::string uri, bool user_initiated)
      : uri_(std::move(uri)), user_initiated_(user_initiated) {}

  // True when a handler has taken over the request for a new window; the default is false.
  [[nodiscard]] bool handled() const { return handled_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  // Since put_NewWindow is refused, there is no window to report, and null with S_OK says so.
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    if (window == nullptr) return E_POINTER;
    *window = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    // Stored as a bool, so get_Handled returns TRUE or FALSE whatever nonzero value came in.
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (handled == nullptr) return E_POINTER;
    *handled = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
    return E_NOTIMPL;
  }

 private:
  std::string uri_;
  bool user_initiated_;
  bool handled_ = false;
};

class WebMessageReceivedArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageReceivedArgs(std::string source, std::string json)
      : source_(std::move(source)), json_(std::move(json)) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return give_text(source_, source);
  }
  // Gives the message as JSON text, so a page string hi is returned with its quotes, as "hi".
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    return give_text(json_, json);
  }
  // Succeeds just for messages that are JSON strings: "hi" with its quotes gives hi without them,
  // while 5 or {"a":1} gives E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // With exceptions turned off, malformed JSON becomes a discarded value. That is not a string
    // either, so it takes the same error path and nothing is thrown across the COM boundary.
    const auto value = Json::parse(json_, nullptr, false);
    if (!value.is_string()) {
      // Clears the caller's pointer on failure, so it is not left holding an old value that might
      // be freed.
      if (text != nullptr) *text = nullptr;
      return E_INVALIDARG;
    }
    return give_text(value.get<std::string>(), text);
  }

 private:
  std::string source_;
  std::string json_;
};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  // The failure kind is fixed at construction; handlers can read it but have no answer to give.
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}

  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace corvell::standin
