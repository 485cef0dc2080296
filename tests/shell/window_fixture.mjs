// The fixture every window test uses: a display of its own (Xvfb), private
// HOME and XDG folders (so that no launch reaches another test's instance
// and no desktop handler exists), WebKitWebDriver on a free port, and a
// WebDriver session whose browser is the window test executable.
//
//   const w = await startWindow({ args: ["/tmp/a.pdf"] });
//   await w.page("return document.title");
//   await w.hook({ hook: "state" });
//   await w.stop();
//
// $QV_WINDOW_TEST_APP names the executable (ctest sets it). A missing
// Xvfb, WebKitWebDriver or executable fails the test; nothing is skipped.

import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

import { Session, waitFor } from "./webdriver.mjs";

export { waitFor };

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display itself and writes its number to fd 3.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "inherit", "pipe"],
    });
    let text = "";
    xvfb.on("error", (e) => reject(new Error(`Xvfb could not start: ${e.message}`)));
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve({ xvfb, display: `:${text.trim()}` });
    });
  });
}

export function privateFolders() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qv-window-"));
  const dirs = {};
  for (const name of ["home", "data", "config", "cache", "runtime"]) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  return { root, dirs };
}

// The environment of a program on `display` with the private folders of
// `privateFolders()`; `extraEnv` comes last and may replace any of it.
export function windowEnvironment({ root, dirs }, display, extraEnv = {}) {
  const env = { ...process.env };
  for (const k of ["WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS"]) delete env[k];
  Object.assign(env, {
    DISPLAY: display,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    // The system's folders (GSettings schemas, MIME types); the user's own
    // file associations live in the private XDG_DATA_HOME, which is empty.
    XDG_DATA_DIRS: "/usr/local/share:/usr/share",
    QV_TEST_HOOKS: path.join(dirs.runtime, "hooks.sock"),
    QV_TEST_OPENER_LOG: path.join(root, "opener.jsonl"),
    // No shader cache: the web process, which outlives the program by a
    // moment, would still be writing it into the private folders while
    // they are removed.
    MESA_SHADER_CACHE_DISABLE: "true",
    ...extraEnv,
  });
  return env;
}

// One request to the hook socket at `socketPath`; answers its JSON reply.
export function hookRequest(socketPath, request) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(socketPath);
    let text = "";
    sock.on("connect", () => sock.write(JSON.stringify(request) + "\n"));
    sock.on("data", (d) => (text += d));
    sock.on("end", () => {
      try {
        resolve(JSON.parse(text));
      } catch (e) {
        reject(e);
      }
    });
    sock.on("error", reject);
  });
}

export async function startWindow({ args = [], env: extraEnv = {} } = {}) {
  const exe = process.env.QV_WINDOW_TEST_APP;
  if (!exe || !fs.existsSync(exe)) throw new Error(`QV_WINDOW_TEST_APP names no executable: ${exe}`);
  const { root, dirs } = privateFolders();
  const { xvfb, display } = await startXvfb();
  const env = windowEnvironment({ root, dirs }, display, extraEnv);
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "inherit", "inherit"] });
  const driverGone = new Promise((resolve) => driver.on("exit", resolve));
  driver.on("error", (e) => {
    throw new Error(`WebKitWebDriver could not start: ${e.message}`);
  });
  const base = `http://127.0.0.1:${port}`;
  const w = {
    root,
    env,
    display,
    exe,
    session: null,
    async stop() {
      if (w.session) await w.session.delete();
      driver.kill("SIGTERM");
      xvfb.kill("SIGTERM");
      await driverGone;
      // The program's web process can still be writing its shader cache
      // while it ends; removal is tried again until it has.
      fs.rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
  // Runs a function body in the page.
  w.page = (body, args = []) => w.session.execute(body, args);
  // Runs an async function body in the page; its value is the answer.
  w.pageAsync = (body, args = []) =>
    w.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async (...a) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
         .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e && e.message || e) }));`,
      args,
    ).then((r) => {
      if (!r.ok) throw new Error(`page: ${r.e}`);
      return r.v;
    });
  // Runs an async function body in the page with the page's command client
  // in scope as `client`; its value is the answer.
  w.client = (body, args = []) =>
    w.pageAsync(`const { client } = await import(document.querySelector('script[type=module]').src); ${body}`, args);
  // Asks the executable's hook socket.
  w.hook = (request) => hookRequest(env.QV_TEST_HOOKS, request);
  // Waits until the program has ended: its hook socket answers no more.
  w.waitForEnd = (ms = 10000) =>
    waitFor(async () => {
      try {
        await w.hook({ hook: "state" });
        return false;
      } catch {
        return true;
      }
    }, ms, "the program to end");
  // Starts the program again with `args`, as the file manager would; it
  // must hand them to the running window and end.
  w.launchAgain = (launchArgs) => spawnSync(exe, launchArgs, { env, timeout: 10000, encoding: "utf8" });
  try {
    await waitFor(async () => (await fetch(`${base}/status`)).ok, 10000, "WebKitWebDriver");
    w.session = await Session.create(base, {
      "webkitgtk:browserOptions": { binary: exe, args },
    });
    await w.session.setTimeouts({ script: 30000 });
    // The skeleton has loaded and the bridge module has run.
    await waitFor(
      () => w.page("return document.readyState === 'complete' && typeof globalThis.__quorvaneReceive === 'function'"),
      15000,
      "the page",
    );
  } catch (e) {
    await w.stop();
    throw e;
  }

  return w;
}
