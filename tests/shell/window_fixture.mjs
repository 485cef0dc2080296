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
// $QV_WINDOW_TEST_APP names the executable (ctest sets it); listen_notice.so
// (built beside it) tells when WebKitWebDriver listens. A missing Xvfb,
// WebKitWebDriver, executable or notice library fails the test; nothing is
// skipped. Nothing here asks again and again whether something is ready: the
// fixture waits for the driver's notice, the page's own load event and the
// program's instance lock.

import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

import { Session } from "./webdriver.mjs";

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

// One request to the hook socket at `socketPath` as soon as the program
// listens there: the socket appears at its name already listening, so a
// refused or missing socket (none yet, or a stale one of an ended program)
// is asked again only when something in its folder changes. Fails after `ms`.
export function hookWhenListening(socketPath, request, ms = 20000) {
  return new Promise((resolve, reject) => {
    let asking = false;
    let changed = false;
    let watcher = null;
    const finish = (settle, value) => {
      watcher?.close();
      clearTimeout(deadline);
      settle(value);
    };
    const ask = () => {
      if (asking) {
        changed = true;
        return;
      }
      asking = true;
      changed = false;
      hookRequest(socketPath, request).then(
        (answer) => finish(resolve, answer),
        (e) => {
          asking = false;
          if (e.code !== "ENOENT" && e.code !== "ECONNREFUSED") finish(reject, e);
          else if (changed) ask();
        },
      );
    };
    const deadline = setTimeout(() => finish(reject, new Error(`timed out waiting for the hook socket ${socketPath}`)), ms);
    watcher = fs.watch(path.dirname(socketPath), ask);
    ask();
  });
}

// Answers the truthy value of `probe()` once it has one, asking again each
// time something in the folder of `file` changes (the file written, made or
// renamed there); fails after `ms`.
export function fileWhen(file, probe, ms = 10000, what = "a file") {
  return new Promise((resolve, reject) => {
    let watcher = null;
    const finish = (settle, value) => {
      watcher?.close();
      clearTimeout(deadline);
      settle(value);
    };
    const test = () => {
      let value = null;
      try {
        value = probe();
      } catch (e) {
        finish(reject, e);
        return;
      }
      if (value) finish(resolve, value);
    };
    const deadline = setTimeout(() => finish(reject, new Error(`timed out waiting for ${what}`)), ms);
    watcher = fs.watch(path.dirname(file), test);
    test();
  });
}

// The program's instance lock (its single-instance folder under
// XDG_RUNTIME_DIR): held from its start until it has let go of everything
// else, so the lock being free means the program has ended or is ending.
export function instanceLockPath(env) {
  return path.join(env.XDG_RUNTIME_DIR, "com.corvellanstudio.quorvane", "instance.lock");
}

// Answers once the program with environment `env` has ended: flock(1)
// waits in the kernel for its instance lock, and a hook request made then
// fails when the process is gone (at once, or when its last moment ends).
export async function programEnded(env, ms = 10000) {
  const locked = spawn("flock", ["--exclusive", "--wait", String(Math.ceil(ms / 1000)), instanceLockPath(env), "true"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  const code = await new Promise((resolve, reject) => {
    locked.on("error", (e) => reject(new Error(`flock could not start: ${e.message}`)));
    locked.on("exit", resolve);
  });
  if (code !== 0) throw new Error(`timed out waiting for the program to end (its instance lock is held, flock ended with ${code})`);
  const answered = await hookRequest(env.QV_TEST_HOOKS, { hook: "state" }).then(() => true, () => false);
  if (answered) throw new Error("the program let go of its instance lock but still answers its hooks");
}

// WebKitWebDriver on `port` with listen_notice.so preloaded, which writes
// "listening ipv4 PORT" to descriptor 3 once the driver accepts connections
// there. Answers the driver and a promise of that moment; the promise fails
// when the driver ends or cannot start first, or after `ms` without notice.
function startDriver(exe, env, port, ms = 10000) {
  const notice = path.join(path.dirname(exe), "listen_notice.so");
  if (!fs.existsSync(notice)) throw new Error(`no ${notice}: build the window test executable's target`);
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...env, LD_PRELOAD: notice, QV_LISTEN_NOTICE_FD: "3" },
    stdio: ["ignore", "inherit", "inherit", "pipe"],
  });
  const ready = new Promise((resolve, reject) => {
    const guard = setTimeout(() => reject(new Error(`timed out waiting for WebKitWebDriver to listen on ${port}`)), ms);
    let text = "";
    driver.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.split("\n").includes(`listening ipv4 ${port}`)) {
        clearTimeout(guard);
        resolve();
      }
    });
    driver.on("error", (e) => {
      clearTimeout(guard);
      reject(new Error(`WebKitWebDriver could not start: ${e.message}`));
    });
    driver.on("exit", (code, signal) => {
      clearTimeout(guard);
      reject(new Error(`WebKitWebDriver ended (${code ?? signal}) before it listened on ${port}`));
    });
  });
  return { driver, ready };
}

// The page's skeleton has loaded and the bridge module has run: answered
// by the page when its load event has fired (at once when it has), within
// the session's script timeout. A script that the start of a navigation cut
// off is run again in the new page, twice at most.
async function pageLoaded(session) {
  for (let attempt = 1; ; attempt += 1) {
    let loaded;
    try {
      loaded = await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        const ready = () => document.readyState === "complete" && typeof globalThis.__quorvaneReceive === "function";
        if (ready()) done(true);
        else addEventListener("load", () => done(ready()), { once: true });`);
    } catch (e) {
      if (attempt < 3) continue;
      throw new Error(`the page did not load: ${e.message}`);
    }
    if (!loaded) throw new Error("the page loaded without its bridge module");
    return;
  }
}

// `display`, when given, is an X display the caller keeps (one that a screen
// reader already watches); otherwise the window gets an Xvfb of its own.
export async function startWindow({ args = [], env: extraEnv = {}, display: shared = null } = {}) {
  const exe = process.env.QV_WINDOW_TEST_APP;
  if (!exe || !fs.existsSync(exe)) throw new Error(`QV_WINDOW_TEST_APP names no executable: ${exe}`);
  const { root, dirs } = privateFolders();
  const { xvfb, display } = shared ? { xvfb: null, display: shared } : await startXvfb();
  const env = windowEnvironment({ root, dirs }, display, extraEnv);
  const port = await freePort();
  const { driver, ready: driverReady } = startDriver(exe, env, port);
  const driverGone = new Promise((resolve) => driver.on("exit", resolve));
  driverReady.catch(() => {});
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
      xvfb?.kill("SIGTERM");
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
  // Answers the truthy value of `body`, a function body run in the page
  // (`arguments` being `args`), once it has one: the page checks it now and
  // again on each change of its document, each performance mark, each change
  // of address and of the window's visibility, so that nothing asks again on
  // a timer. Fails after `ms`; a check that throws counts as not yet. The
  // page waits at most 20 s per script, well inside the session's script
  // time limit. A page that goes (a reload) cuts the script off; it is run
  // again in the next page, a few times at most.
  w.until = async (body, args = [], ms = 10000, what = "a condition") => {
    const end = Date.now() + ms;
    for (let cutOff = 0; ;) {
      const slice = Math.max(0, Math.min(end - Date.now(), 20000));
      let answer;
      try {
        answer = await w.pageAsync(`
        const check = () => { ${body} };
        return await new Promise((resolve) => {
          const stops = [];
          const finish = (answer) => {
            for (const stop of stops) stop();
            resolve(answer);
          };
          const test = () => {
            let value = null;
            try {
              value = check();
            } catch {
              value = null;
            }
            if (value) finish({ value });
          };
          const changes = new MutationObserver(test);
          changes.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
          stops.push(() => changes.disconnect());
          const marks = new PerformanceObserver(test);
          marks.observe({ type: "mark" });
          stops.push(() => marks.disconnect());
          addEventListener("hashchange", test);
          stops.push(() => removeEventListener("hashchange", test));
          document.addEventListener("visibilitychange", test);
          stops.push(() => document.removeEventListener("visibilitychange", test));
          const deadline = setTimeout(() => finish({ late: true }), ${slice});
          stops.push(() => clearTimeout(deadline));
          test();
        });`, args);
      } catch (e) {
        if (e.webdriverError !== "no such frame" || (cutOff += 1) > 5) throw e;
        continue;
      }
      if (!answer.late) return answer.value;
      if (Date.now() >= end) throw new Error(`timed out waiting for ${what}`);
    }
  };
  // Runs an async function body in the page with the page's command client
  // in scope as `client`; its value is the answer.
  w.client = (body, args = []) =>
    w.pageAsync(`const { client } = await import(document.querySelector('script[type=module]').src); ${body}`, args);
  // Asks the executable's hook socket.
  w.hook = (request) => hookRequest(env.QV_TEST_HOOKS, request);
  // Waits until the program has ended: its instance lock is free and its
  // hook socket answers no more.
  w.waitForEnd = (ms = 10000) => programEnded(env, ms);
  // Starts the program again with `args`, as the file manager would; it
  // must hand them to the running window and end.
  w.launchAgain = (launchArgs) => spawnSync(exe, launchArgs, { env, timeout: 10000, encoding: "utf8" });
  try {
    await driverReady;
    w.session = await Session.create(base, {
      "webkitgtk:browserOptions": { binary: exe, args },
    });
    await w.session.setTimeouts({ script: 30000 });
    await pageLoaded(w.session);
  } catch (e) {
    await w.stop();
    throw e;
  }

  return w;
}
