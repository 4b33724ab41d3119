/*
 * Answers the app's WebView2 environment and controller calls, partly by asking the driver and
 * partly from stored values. The environment builds a controller and hands it over later through a
 * task posted on the relay. The controller builds its view and makes that view the relay's
 * listener for driver events. Bounds go out to the driver when they are set, while visibility,
 * zoom and parent window are just remembered.
 */
#include "environment.h"

#include "standin_text.h"
#include "web_resource.h"

namespace corvell::standin {

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  if (parent == nullptr || IsWindow(parent) == FALSE) return E_INVALIDARG;
  // The posted task holds references to the handler and the controller. They are dropped once it
  // has run, so the app must take its own reference inside Invoke to keep the controller alive.
  auto controller = make_object<Controller>(relay_, parent);
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
  // Completes later, from the window's message loop, as WebView2 does.
  relay_->post([done, controller] { done->Invoke(S_OK, controller.Get()); });
  return S_OK;
}

// Detach passes the new object's one reference to the caller, who must release it.
HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = make_object<WebResourceResponse>(content, status, narrow(reason),
                                               parse_header_lines(narrow(headers)))
                  .Detach();
  return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
  // Blocks this thread until the driver replies; a lost connection also ends up as ERROR_TIMEOUT.
  const auto answer = relay_->call(Json{{"call", "version"}});
  if (!answer) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  return give_text(answer->value("version", std::string()), version);
}

Controller::Controller(std::shared_ptr<Relay> relay, HWND parent)
    : relay_(std::move(relay)), view_(make_object<WebView>(relay_)), parent_(parent) {
  // The listener holds a reference to the view and none to this controller, so it has no pointer
  // to a controller that may be gone.
  relay_->set_listener([view = view_](const Json& event) { view->on_driver_event(event); });
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
  if (visible == nullptr) return E_POINTER;
  *visible = visible_;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  visible_ = visible;
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  if (bounds == nullptr) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  bounds_ = bounds;
  send_bounds();
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* zoom) {
  if (zoom == nullptr) return E_POINTER;
  *zoom = zoom_;
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double zoom) {
  zoom_ = zoom;
  return S_OK;
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  zoom_ = zoom;
  return put_Bounds(bounds);
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  if (parent == nullptr) return E_POINTER;
  *parent = parent_;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  parent_ = parent;
  return S_OK;
}

HRESULT Controller::Close() {
  if (closed_) return S_OK;
  // Set before the view is closed, so a repeated or nested Close returns at once.
  closed_ = true;
  view_->close();
  relay_->set_listener(nullptr);
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
  if (view == nullptr) return E_POINTER;
  // After Close the call still succeeds but yields null, so callers must test the pointer as well
  // as the result.
  if (closed_) {
    *view = nullptr;
    return S_OK;
  }
  return view_.CopyTo(view);
}

// RECT holds edges, so the size is a difference: left 10 and right 810 give x 10 and width 800.
void Controller::send_bounds() {
  relay_->send(Json{{"call", "bounds"},
                    {"x", bounds_.left},
                    {"y", bounds_.top},
                    {"width", bounds_.right - bounds_.left},
                    {"height", bounds_.bottom - bounds_.top}});
}

}  // namespace corvell::standin
