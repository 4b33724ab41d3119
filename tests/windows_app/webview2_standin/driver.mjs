// The driver of the stand-in WebView2Loader.dll: headless Chromium (Debian's, through
// playwright-core) showing the page of the app that the stand-in serves from the real .exe.
//
// The stand-in connects to 127.0.0.1:<port> (its environment's CORVELL_WEBVIEW2_DRIVER) and
// speaks one JSON object per line (see relay.h). Here:
//   - every request Chromium makes that matches the app's filters is relayed to the app's
//     WebResourceRequested handler; the app's status, headers and body are what Chromium gets;
//   - a navigation of the view raises NavigationStarting and goes on only if the app allows it;
//     a new window (window.open, a link to _blank) raises NewWindowRequested and is closed when
//     the app handles it;
//   - the app's document-creation scripts run after a small window.chrome.webview shim:
//     postMessage -> WebMessageReceived (with the document's address as its source), and
//     PostWebMessageAsJson -> a "message" event whose data is the parsed JSON;
//   - ProcessFailed can be raised on request (raiseProcessFailed).
import { once } from "node:events";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT by Chromium's resource type.
const CONTEXTS = {
  document: 1, stylesheet: 2, image: 3, media: 4, font: 5, script: 6, xhr: 7, fetch: 8,
  texttrack: 9, eventsource: 10, websocket: 11, manifest: 12, ping: 15, cspreport: 16,
};
const resourceContext = (type) => CONTEXTS[type] ?? 17;

// A WebView2 filter ("https://host/*"): "*" matches any run of characters, the rest literally.
function filterPattern(uri) {
  const escaped = uri.split("*").map((part) => part.replace(/[.+?^${}()|[\]\\]/g, "\\$&"));
  return new RegExp(`^${escaped.join(".*")}$`);
}

const SHIM = `(() => {
  const post = (text) => window.__corvellWebViewPost(text);
  const target = new EventTarget();
  const webview = Object.freeze({
    postMessage(message) {
      const text = JSON.stringify(message);
      if (text === undefined) throw new TypeError("postMessage: the message is not JSON");
      post(text);
    },
    addEventListener: (type, listener, options) => target.addEventListener(type, listener, options),
    removeEventListener: (type, listener, options) => target.removeEventListener(type, listener, options),
  });
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, "webview", { value: webview, enumerable: true });
  Object.defineProperty(window, "__corvellWebViewDeliver", {
    value: (json) => target.dispatchEvent(new MessageEvent("message", { data: JSON.parse(json) })),
  });
})();`;

/**
 * Starts Chromium and listens for the stand-in.
 *   chromiumPath  Chromium's executable (default /usr/bin/chromium)
 *   cdpPort       when given, Chromium's DevTools endpoint on 127.0.0.1:cdpPort
 *   headless      default true
 * Returns { port, page, context, version, calls, connected, closed, raiseProcessFailed,
 * postWebMessageFrom, close }.
 */
export async function startDriver({ chromiumPath = "/usr/bin/chromium", cdpPort, headless = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "corvell-standin-chromium-"));
  const args = cdpPort ? [`--remote-debugging-port=${cdpPort}`, "--remote-debugging-address=127.0.0.1"] : [];
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless,
    args,
    viewport: { width: 1240, height: 800 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const version = context.browser()?.version() ?? (await page.evaluate(() => navigator.userAgent));

  let socket = null;
  let nextId = 1;
  const waiting = new Map();
  const filters = [];
  const calls = []; // every call of the app, in order: { call, ... }
  let navigationId = 0;
  let closed = false;
  let onConnected;
  const connected = new Promise((resolve) => (onConnected = resolve));

  const send = (message) => socket?.write(JSON.stringify(message) + "\n");
  // Raises an event in the app and waits for its answer (null once the app is gone).
  const ask = (event, fields) =>
    new Promise((resolve) => {
      if (!socket || socket.destroyed) return resolve(null);
      const id = nextId++;
      waiting.set(id, resolve);
      send({ event, id, ...fields });
    });

  await context.exposeBinding("__corvellWebViewPost", ({ page: from, frame }, text) => {
    if (from !== page || frame !== page.mainFrame() || typeof text !== "string") return;
    send({ event: "web-message-received", source: frame.url(), json: text });
  });
  await context.addInitScript({ content: SHIM });

  // A refused new window is closed as soon as Chromium has made it.
  let refusedWindows = 0;
  const closeRefusedWindows = () => {
    for (const other of context.pages()) {
      if (other === page || refusedWindows === 0) continue;
      refusedWindows -= 1;
      other.close().catch(() => {});
    }
  };
  context.on("page", closeRefusedWindows);

  await context.route("**/*", async (route, request) => {
    const uri = request.url();
    let frame;
    try {
      frame = request.frame();
    } catch {
      // Chromium names no frame for the first load of a new window, whose frame does not exist
      // yet (nor for a service worker's request).
      frame = null;
    }
    if (request.isNavigationRequest() && (frame === null || frame.parentFrame() === null)) {
      if (frame !== page.mainFrame()) {
        const answer = await ask("new-window-requested", { uri, userInitiated: true });
        if (!answer || answer.handled) {
          await route.abort("blockedbyclient").catch(() => {});
          refusedWindows += 1;
          closeRefusedWindows();
          return;
        }
      } else {
        const answer = await ask("navigation-starting", {
          uri,
          userInitiated: false,
          redirected: request.redirectedFrom() !== null,
          navigationId: ++navigationId,
        });
        if (!answer || answer.cancel) {
          await route.abort("aborted").catch(() => {});
          return;
        }
      }
    }
    const kind = resourceContext(request.resourceType());
    if (filters.some((f) => f.pattern.test(uri) && (f.context === 0 || f.context === kind))) {
      const answer = await ask("web-resource-requested", {
        uri,
        method: request.method(),
        headers: (await request.headersArray()).map(({ name, value }) => [name, value]),
        context: kind,
      });
      if (answer?.response) {
        const { status, headers, body } = answer.response;
        await route
          .fulfill({ status, headers: Object.fromEntries(headers), body: Buffer.from(body, "base64") })
          .catch(() => {});
        return;
      }
    }
    await route.continue().catch(() => {});
  });

  // The app's calls, handled one after another in the order they came.
  let queue = Promise.resolve();
  const handle = async (message) => {
    calls.push(message);
    switch (message.call) {
      case "version":
        send({ reply: message.id, version });
        break;
      case "add-script":
        await context.addInitScript({ content: message.script });
        break;
      case "add-filter":
        filters.push({ uri: message.uri, context: message.context, pattern: filterPattern(message.uri) });
        break;
      case "remove-filter": {
        const at = filters.findIndex((f) => f.uri === message.uri && f.context === message.context);
        if (at >= 0) filters.splice(at, 1);
        break;
      }
      case "navigate":
        // Not awaited: loading goes through the app's own handlers.
        page.goto(message.uri).catch(() => {});
        break;
      case "post-web-message":
        page.evaluate((json) => window.__corvellWebViewDeliver?.(json), message.json).catch(() => {});
        break;
      case "bounds":
        if (message.width > 0 && message.height > 0) {
          await page.setViewportSize({ width: message.width, height: message.height }).catch(() => {});
        }
        break;
      case "close":
        closed = true;
        break;
      default:
        break;
    }
  };

  const server = createServer((connection) => {
    if (socket) {
      connection.destroy(); // one app per driver
      return;
    }
    socket = connection;
    connection.setNoDelay(true);
    let buffer = "";
    connection.setEncoding("utf8");
    connection.on("data", (chunk) => {
      buffer += chunk;
      for (let end = buffer.indexOf("\n"); end >= 0; end = buffer.indexOf("\n")) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        let message;
        try {
          message = JSON.parse(line);
        } catch {
          continue;
        }
        if (message.reply !== undefined && waiting.has(message.reply)) {
          const resolve = waiting.get(message.reply);
          waiting.delete(message.reply);
          resolve(message);
        } else if (message.call) {
          queue = queue.then(() => handle(message)).catch(() => {});
        }
      }
    });
    connection.on("close", () => {
      for (const resolve of waiting.values()) resolve(null);
      waiting.clear();
    });
    connection.on("error", () => {});
    onConnected();
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");

  return {
    port: server.address().port,
    page,
    context,
    version,
    calls,
    connected,
    get closed() {
      return closed;
    },
    /** The app's calls so far of one kind. */
    callsOf: (name) => calls.filter((c) => c.call === name),
    /** Raises ProcessFailed in the app (kind: "browser-process-exited", "render-process-exited"). */
    raiseProcessFailed: (kind) => send({ event: "process-failed", kind }),
    /** Raises WebMessageReceived as if a document at `source` had posted `message`. */
    postWebMessageFrom: (source, message) =>
      send({ event: "web-message-received", source, json: JSON.stringify(message) }),
    async close() {
      socket?.destroy();
      server.close();
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
