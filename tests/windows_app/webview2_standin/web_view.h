/*
 * Declares the browser view the app talks to, implementing the part of ICoreWebView2 that is
 * relayed and answering E_NOTIMPL for the rest. Five events can be subscribed to: navigation
 * starting, process failed, web message received, new window requested and web resource requested.
 * Each has a handler list that the add_ and remove_ methods edit and the matching private on_
 * method raises. The lists, the current address and the closed flag are plain members without a
 * lock here, so the object belongs to the window thread.
 */
#pragma once

#include <memory>
#include <string>

#include "com_object.h"
#include "relay.h"
#include "settings.h"
#include "webview2_sdk.h"

namespace corvell::standin {

// The web view: its page lives in the driver's Chromium. Calls the shell makes are sent to the
// driver; events the driver raises are delivered to the shell's handlers on the window thread.
class WebView final : public ComObject<ICoreWebView2> {
 public:
  // Takes a share of the relay and creates the settings, but sends nothing and does not register
  // itself as the relay's listener; whoever owns the view must route events to on_driver_event.
  explicit WebView(std::shared_ptr<Relay> relay);

  // An event from the driver (window thread).
  void on_driver_event(const Json& event);
  // The controller closed: no more events, the driver is told.
  void close();

  // Gives the same Settings object on each call, so a change made through it takes effect on the
  // next web message.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  // Answers from the stored address without asking the driver. The caller frees the string with
  // CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  // Returns E_INVALIDARG for null. The outcome arrives later as a navigation-starting event, where
  // handlers can still cancel it.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  // Like the other unsupported methods here, this fails plainly with E_NOTIMPL, so a caller that
  // checks its HRESULT finds out at once.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  // The token written here is what remove_NavigationStarting needs to find the handler again.
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) override {
    return navigation_starting_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    return navigation_starting_.remove(token);
  }
  // Unsupported events refuse the subscription itself, so a caller does not wait for a
  // notification that would not come. The token is left unwritten.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  // Code that must know when a page is ready cannot learn it here: of the navigation events only
  // the starting one is raised.
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  // Also raised when the connection to the driver ends, as a browser process exit, so one handler
  // covers both a reported crash and a lost driver.
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return process_failed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    return process_failed_.remove(token);
  }
  // The handler may be null. If given, it is called later from the message loop with the script's
  // id, not before this method returns.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  // Ids given out by AddScriptToExecuteOnDocumentCreated therefore cannot be used to withdraw a
  // script through this interface.
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  // Takes text that is already JSON and refuses malformed text with E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  // Takes plain text and sends it as a JSON string, so 5 arrives as "5", not as a number.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  // Handlers stay registered while IsWebMessageEnabled is off; they are just not called, and
  // messages from that time are not kept for later.
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return web_message_received_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return web_message_received_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  // The out-parameter of an unsupported getter stays untouched, so callers must not read it after
  // the failure.
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  // Handlers answer by marking the args as handled; that flag goes back to the driver once they
  // have run.
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return new_window_requested_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    return new_window_requested_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                       EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  // Handlers supply an answer by setting a response on the args. If none does, the driver receives
  // a null response.
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    return web_resource_requested_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    return web_resource_requested_.remove(token);
  }
  // Subscribing and filtering are separate steps: the add_ method only records a handler locally,
  // while this one tells the driver which requests to report.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }

 private:
  // This and the next two send exactly one reply per event, after the handlers have run; the
  // driver may be waiting for it.
  void on_web_resource_requested(const Json& event);
  void on_navigation_starting(const Json& event);
  void on_new_window_requested(const Json& event);
  // Sends no reply and checks the settings first.
  void on_web_message_received(const Json& event);
  // Takes the kind instead of the event because a disconnection, which carries none, uses it too.
  void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

  // Shared ownership keeps the relay object alive for as long as the view can still send.
  std::shared_ptr<Relay> relay_;
  // Held by its concrete type, since web_messages_enabled is not part of the COM interface.
  ComPtr<Settings> settings_;
  // UTF-8, widened when handed out. Until a first navigation is let through, get_Source gives
  // about:blank.
  std::string source_ = "about:blank";
  // Goes from false to true once and never back; it stops event delivery and repeated close
  // messages.
  bool closed_ = false;
  // The number of the next script, raised by one per accepted script, so ids do not repeat within
  // a view.
  int next_script_ = 1;
  // Each list is typed by its handler interface, so a handler for one event cannot be added to the
  // list of another.
  EventHandlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  EventHandlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  EventHandlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
  EventHandlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  EventHandlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
};

}  // namespace corvell::standin
