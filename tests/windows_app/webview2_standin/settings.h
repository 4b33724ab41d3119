/*
 * Holds nine on/off switches behind ICoreWebView2Settings, with one macro writing the getter and
 * setter of each. The app writes and reads them through the put_ and get_ methods, while WebView
 * asks web_messages_enabled() before it raises a web message. The fields have no lock, so access
 * has to stay on one thread.
 */
#pragma once

#include "com_object.h"
#include "webview2_sdk.h"

namespace corvell::standin {

// The view's settings, kept as set. Only IsWebMessageEnabled changes what the stand-in does
// (web messages are dropped while it is off); the others are recorded, not applied.
class Settings final : public ComObject<ICoreWebView2Settings> {
 public:
  // Compares with FALSE, not TRUE, because a BOOL is an int: a caller that stored 5 still counts
  // as having messages on.
  [[nodiscard]] bool web_messages_enabled() const { return web_message_ != FALSE; }

// Both methods use the field directly, so a getter returns exactly the last BOOL put, without
// normalizing it to 0 or 1.
#define CORVELL_STANDIN_SETTING(Name, member)                  \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    if (value == nullptr) return E_POINTER;                    \
    *value = member;                                           \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    member = value;                                            \
    return S_OK;                                               \
  }
  CORVELL_STANDIN_SETTING(IsScriptEnabled, script_)
  CORVELL_STANDIN_SETTING(IsWebMessageEnabled, web_message_)
  CORVELL_STANDIN_SETTING(AreDefaultScriptDialogsEnabled, script_dialogs_)
  CORVELL_STANDIN_SETTING(IsStatusBarEnabled, status_bar_)
  CORVELL_STANDIN_SETTING(AreDevToolsEnabled, dev_tools_)
  CORVELL_STANDIN_SETTING(AreDefaultContextMenusEnabled, context_menus_)
  CORVELL_STANDIN_SETTING(AreHostObjectsAllowed, host_objects_)
  CORVELL_STANDIN_SETTING(IsZoomControlEnabled, zoom_control_)
  CORVELL_STANDIN_SETTING(IsBuiltInErrorPageEnabled, error_page_)
#undef CORVELL_STANDIN_SETTING

 private:
  // WebView2's defaults: everything on.
  BOOL script_ = TRUE;
  // Starting on lets messages through even if the app never touches the settings.
  BOOL web_message_ = TRUE;
  BOOL script_dialogs_ = TRUE;
  BOOL status_bar_ = TRUE;
  BOOL dev_tools_ = TRUE;
  BOOL context_menus_ = TRUE;
  BOOL host_objects_ = TRUE;
  BOOL zoom_control_ = TRUE;
  BOOL error_page_ = TRUE;
};

}  // namespace corvell::standin
