/*
 * Keeps a WebKit reply and its JavaScript context referenced so that a request can be answered
 * after the message callback has returned. A null reply_ means already answered or moved from,
 * which makes later resolve and reject calls do nothing and leaves the destructor with nothing to
 * send.
 */
#include "host/desktop/script_reply.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace corvell::desktop {

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(GObjectRef<JSCContext>::share(context)) {}

ScriptReply::ScriptReply(ScriptReply&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)), context_(std::move(other.context_)) {}

ScriptReply::~ScriptReply() {
  if (reply_ != nullptr) {
    webkit_script_message_reply_return_error_message(reply_, "the shell dropped the request");
    webkit_script_message_reply_unref(reply_);
  }
}

void ScriptReply::resolve(const std::string& json_text) {
  if (reply_ == nullptr) return;
  // The JSON travels as a JavaScript string, not as a parsed value, and has to be created in a
  // context, which is why context_ is kept.
  const auto value = GObjectRef<JSCValue>::adopt(jsc_value_new_string(context_.get(), json_text.c_str()));
  webkit_script_message_reply_return_value(reply_, value.get());
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

void ScriptReply::reject(const std::string& text) {
  if (reply_ == nullptr) return;
  webkit_script_message_reply_return_error_message(reply_, text.c_str());
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

}  // namespace corvell::desktop
