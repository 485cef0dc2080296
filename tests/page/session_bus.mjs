// A private D-Bus session for a window test that listens on the desktop's
// accessibility bus, which its session starts on demand; and the wait for a
// line a helper program prints.
import { spawn } from 'node:child_process';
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

// Starts the session's daemon; answers its address and the process.
export async function startSessionBus() {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = (await lineOf(bus, (l) => l.includes('='), 10000, 'bus address')).trim();
  return { bus, address };
}
