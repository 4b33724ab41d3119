#pragma once

#include <string>

#include "host/desktop/gobject_ref.h"

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace corvell::desktop {

// Holds the reply of one bridge message until the answer is known. Use only on the GTK thread.
// Answers at most once; a reply dropped unanswered rejects the page's promise.
class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ScriptReply(ScriptReply&& other) noexcept;
  ScriptReply& operator=(ScriptReply&&) = delete;
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;
  ~ScriptReply();

  // Resolves the page's promise with `json_text`, which the bridge script parses.
  void resolve(const std::string& json_text);
  // Rejects the page's promise with `text`.
  void reject(const std::string& text);

 private:
  WebKitScriptMessageReply* reply_;
  GObjectRef<JSCContext> context_;
};

}  // namespace corvell::desktop
