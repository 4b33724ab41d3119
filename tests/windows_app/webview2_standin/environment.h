#pragma once

#include <memory>

#include "com_object.h"
#include "relay.h"
#include "web_view.h"
#include "webview2_sdk.h"

namespace corvell::standin {

// The environment: makes the one controller (whose view is the driver's Chromium page) and the
// shell's web resource responses.
class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  // The relay is shared, so the connection outlives this object while a controller or another
  // holder still has it.
  explicit Environment(std::shared_ptr<Relay> relay) : relay_(std::move(relay)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  // Neither argument is touched: no token is written, so the caller has nothing to remove later.
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }

 private:
  std::shared_ptr<Relay> relay_;
};

// The controller: the view's place in the parent window. Bounds become Chromium's viewport.
class Controller final : public ComObject<ICoreWebView2Controller> {
 public:
  // Creates the view and starts routing driver events to it, so events can arrive before the app
  // has asked for the view.
  Controller(std::shared_ptr<Relay> relay, HWND parent);

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  // Reports success without moving focus, so the app's normal focus handling carries on.
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                          EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  // Nothing to do when the parent moves: the bounds are sent as they were given to put_Bounds, and
  // the parent's position is not part of them.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;

 private:
  // Sends the stored bounds_, so they must be updated before the call, as put_Bounds does.
  void send_bounds();

  // Must stay declared before view_: members are initialised in declaration order, and the
  // constructor builds the view from this member after moving its parameter into it.
  std::shared_ptr<Relay> relay_;
  ComPtr<WebView> view_;
  HWND parent_;
  // Empty until the first put_Bounds; the constructor sends no bounds to the driver.
  RECT bounds_{};
  double zoom_ = 1.0;
  // Kept as the BOOL that was given, so a put of 2 reads back as 2.
  BOOL visible_ = TRUE;
  // Goes from false to true once and is not reset; from then on get_CoreWebView2 yields null.
  bool closed_ = false;
};

}  // namespace corvell::standin
