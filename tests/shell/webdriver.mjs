// A small WebDriver client over Node's fetch: just the commands the window
// tests use. Every call answers the command's "value" or throws an Error
// carrying WebDriver's error name and message.

export class WebDriverError extends Error {
  constructor(name, message) {
    super(`${name}: ${message}`);
    this.webdriverError = name;
  }
}

async function call(method, url, body) {
  const res = await fetch(url, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError("bad answer", `${res.status} ${text.slice(0, 200)}`);
  }
  const value = json.value;
  if (!res.ok || (value && typeof value === "object" && typeof value.error === "string")) {
    throw new WebDriverError(value?.error ?? String(res.status), value?.message ?? text.slice(0, 200));
  }
  return value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  // Opens a session on the driver at `base` (http://127.0.0.1:PORT).
  static async create(base, capabilities) {
    const value = await call("POST", `${base}/session`, { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  url(path) {
    return `${this.base}/session/${this.id}${path}`;
  }

  // Runs `body` (a function body) in the page; `arguments` are `args`.
  execute(body, args = []) {
    return call("POST", this.url("/execute/sync"), { script: body, args });
  }

  // Runs `body` in the page and waits for it to call its last argument.
  executeAsync(body, args = []) {
    return call("POST", this.url("/execute/async"), { script: body, args });
  }

  setTimeouts(timeouts) {
    return call("POST", this.url("/timeouts"), timeouts);
  }

  title() {
    return call("GET", this.url("/title"));
  }

  windowRect() {
    return call("GET", this.url("/window/rect"));
  }

  setWindowRect(rect) {
    return call("POST", this.url("/window/rect"), rect);
  }

  // Input as a user gives it (the W3C actions), delivered to the window the
  // way the platform delivers its own events.
  performActions(actions) {
    return call("POST", this.url("/actions"), { actions });
  }

  // The page's screenshot, PNG bytes.
  async screenshot() {
    return Buffer.from(await call("GET", this.url("/screenshot")), "base64");
  }

  async delete() {
    try {
      await call("DELETE", this.url(""));
    } catch {
      // The browser may already be gone; nothing is left to close.
    }
  }
}
