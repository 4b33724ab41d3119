// A small client of the WebDriver HTTP API, enough to drive the app through WebKitWebDriver.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Starts WebKitWebDriver with `env` (which the app inherits) and waits until it answers. */
export async function startDriver(env) {
  const port = await freePort();
  const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try {
      const response = await fetch(`${base}/status`);
      if (response.ok) return { base, child, stderr: () => stderr };
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null) break;
    await sleep(50);
  }
  child.kill();
  throw new Error(`WebKitWebDriver did not start: ${stderr}`);
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, binary, args = ["--automation"]) {
    const body = {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args } },
      },
    };
    const value = await request(base, "POST", "/session", body);
    return new Session(base, value.sessionId);
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  async delete() {
    try {
      await request(this.base, "DELETE", `/session/${this.id}`);
    } catch {
      // the app may already be gone
    }
  }

  title() {
    return this.command("GET", "/title");
  }

  url() {
    return this.command("GET", "/url");
  }

  navigate(url) {
    return this.command("POST", "/url", { url });
  }

  /** Runs `script` (a function body) in the page with `args`; returns its value. */
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  /** Runs an async function body; its promise's value is returned. */
  executeAsync(script, args = []) {
    const body = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(async () => { ${script} }).then(
        (value) => done({ ok: true, value }),
        (reason) => done({ ok: false, rejection: typeof reason === "string" ? reason : { notText: String(reason && reason.message || reason) } }));`;
    return this.command("POST", "/execute/async", { script: body, args });
  }

  async find(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return value[ELEMENT];
  }

  async findAll(css) {
    const value = await this.command("POST", "/elements", { using: "css selector", value: css });
    return value.map((element) => element[ELEMENT]);
  }

  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }

  async screenshot() {
    const base64 = await this.command("GET", "/screenshot");
    return Buffer.from(base64, "base64");
  }

  windowRect() {
    return this.command("GET", "/window/rect");
  }

  /** Polls `script` until it returns a truthy value; the value is returned. */
  async waitFor(script, what, args = [], attempts = 600) {
    let last;
    for (let i = 0; i < attempts; i++) {
      last = await this.execute(script, args);
      if (last) return last;
      await sleep(50);
    }
    throw new Error(`gave up waiting for ${what} (last value ${JSON.stringify(last)})`);
  }
}

async function request(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(`${method} ${path}: ${response.status} ${text}`);
  }
  if (!response.ok) {
    const error = parsed.value || {};
    throw new Error(`${method} ${path}: ${error.error ?? response.status}: ${error.message ?? text}`);
  }
  return parsed.value;
}
