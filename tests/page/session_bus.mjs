// A private D-Bus session for a window test that listens on the desktop's
// accessibility bus, which its session starts on demand; and the wait for a
// line a helper program prints.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

// A line of `child`'s output that `match` accepts, within `ms`.
export function lineOf(child, match, ms, what) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`no ${what} within ${ms} ms`)), ms);
    lines.on('line', (line) => {
      if (!match(line)) return;
      clearTimeout(timer);
      lines.close();
      resolve(line);
    });
  });
}

// Starts the session's daemon; answers its address and the process. The
// services it starts (the accessibility bus among them) get a runtime
// folder of their own: without one the accessibility bus's socket is
// ~/.cache/at-spi/bus, one path for every session of the user, and two
// tests at once take it from each other.
export async function startSessionBus() {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bus-'));
  fs.chmodSync(runtime, 0o700);
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, XDG_RUNTIME_DIR: runtime } });
  bus.on('exit', () => fs.rmSync(runtime, { recursive: true, force: true }));
  const address = (await lineOf(bus, (l) => l.includes('='), 10000, 'bus address')).trim();
  return { bus, address };
}
