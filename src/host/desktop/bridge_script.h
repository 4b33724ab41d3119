#pragma once

#include <string>
#include <string_view>

namespace corvell::desktop {

// The name of the WebKit script message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandlerName = "corvell";

// The DOM event on window through which the shell delivers named events to the bridge.
inline constexpr std::string_view kBridgeEventType = "corvell:event";

// How the bridge reaches the shell, one JavaScript expression per web view: a function that
// takes a request's JSON text and returns a promise of the answer's JSON text (rejected with the
// error text), or null when the page runs without the shell.
//
// WebKitGTK: a script message handler with reply.
inline constexpr std::string_view kWebKitTransport = R"js((() => {
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.corvell;
  return channel ? (text) => channel.postMessage(text) : null;
})())js";

// WebView2: chrome.webview.postMessage({id, message}) out; web messages back, either
// {id, ok, value | error} for a request or {event, payload} for a named event.
inline constexpr std::string_view kWebView2Transport = R"js((() => {
  const view = window.chrome && window.chrome.webview;
  if (!view) return null;
  let next = 1;
  const pending = new Map();
  view.addEventListener("message", (message) => {
    const data = message.data;
    if (!data || typeof data !== "object") return;
    if (typeof data.event === "string") {
      window.dispatchEvent(new CustomEvent("corvell:event", { detail: { name: data.event, payload: data.payload } }));
      return;
    }
    const waiting = pending.get(data.id);
    if (!waiting) return;
    pending.delete(data.id);
    if (data.ok) waiting.resolve(data.value); else waiting.reject(String(data.error));
  });
  return (text) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    view.postMessage({ id, message: text });
  });
})())js";

// Injected into the page at document start, after `transport` (one of the above). Defines
// window.__CORVELL__:
//   invoke(command, args)   -> Promise of the JSON result; rejects with the error text
//   listen(event, handler)  -> Promise of an unsubscribe function
//   pickDirectory({title})  -> Promise of the chosen folder's path, or null when cancelled
// Requests go to the shell as JSON text; answers come back as JSON text.
inline constexpr std::string_view kBridgeScriptBody = R"js(
  "use strict";
  if (!transport) return;
  const asText = (reason) => {
    if (typeof reason === "string") return reason;
    if (reason && typeof reason.message === "string") return reason.message;
    return String(reason);
  };
  const send = (message) =>
    transport(JSON.stringify(message)).then(
      (reply) => JSON.parse(reply),
      (reason) => { throw asText(reason); });
  const listeners = new Map();
  window.addEventListener("corvell:event", (event) => {
    const { name, payload } = event.detail || {};
    const handlers = listeners.get(name);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (error) {
        if (typeof reportError === "function") reportError(error); else console.error(error);
      }
    }
  });
  window.__CORVELL__ = {
    invoke(command, args) {
      return send({ kind: "invoke", command: String(command), args: args === undefined ? {} : args });
    },
    listen(event, handler) {
      const name = String(event);
      if (typeof handler !== "function") return Promise.reject("listen: handler must be a function");
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(name).add(entry);
      return Promise.resolve(() => {
        const handlers = listeners.get(name);
        if (handlers) handlers.delete(entry);
      });
    },
    pickDirectory(options) {
      const title = options && options.title !== undefined ? String(options.title) : "";
      return send({ kind: "pick-directory", title });
    },
  };
)js";

// The whole bridge script for one web view.
[[nodiscard]] inline std::string bridge_script(std::string_view transport) {
  std::string script = "((transport) => {";
  script += kBridgeScriptBody;
  script += "})(";
  script += transport;
  script += ");\n";
  return script;
}

// The body run (as an async function with the arguments `name` and `payload`, the latter JSON
// text) to deliver one event in WebKitGTK; nothing of the event is ever spliced into script text.
inline constexpr std::string_view kDeliverEventBody =
    R"js(window.dispatchEvent(new CustomEvent("corvell:event", { detail: { name, payload: JSON.parse(payload) } }));)js";

}  // namespace corvell::desktop
