#pragma once

#include <string_view>

namespace corvell::desktop {

// The name of the script message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandlerName = "corvell";

// The DOM event on window through which the shell delivers named events to the bridge.
inline constexpr std::string_view kBridgeEventType = "corvell:event";

// Injected into the page at document start. Defines window.__CORVELL__:
//   invoke(command, args)   -> Promise of the JSON result; rejects with the error text
//   listen(event, handler)  -> Promise of an unsubscribe function
//   pickDirectory({title})  -> Promise of the chosen folder's path, or null when cancelled
// Requests go to the shell as JSON text; answers come back as JSON text.
inline constexpr std::string_view kBridgeScript = R"js((() => {
  "use strict";
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.corvell;
  if (!channel) return;
  const asText = (reason) => {
    if (typeof reason === "string") return reason;
    if (reason && typeof reason.message === "string") return reason.message;
    return String(reason);
  };
  const send = (message) =>
    channel.postMessage(JSON.stringify(message)).then(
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
})();
)js";

// The body run (as an async function with the arguments `name` and `payload`, the latter JSON
// text) to deliver one event; nothing of the event is ever spliced into script text.
inline constexpr std::string_view kDeliverEventBody =
    R"js(window.dispatchEvent(new CustomEvent("corvell:event", { detail: { name, payload: JSON.parse(payload) } }));)js";

}  // namespace corvell::desktop
