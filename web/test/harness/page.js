// What every screen test needs: the test build (the page with the fake
// bridge), served under the window's policy, and Debian's chromium driven by
// playwright-core. A missing browser fails the test, it never skips it.

import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { buildPage } from "../../scripts/build.mjs";
import { servePage } from "./server.js";

export const chromiumPath = process.env.QV_CHROMIUM ?? "/usr/bin/chromium";
const fakeBridge = fileURLToPath(new URL("../page-bridge.js", import.meta.url));

export async function buildTestPage({ minify = false } = {}) {
  const dir = await mkdtemp(join(tmpdir(), "qv-page-"));
  const built = await buildPage({ outDir: dir, bridge: fakeBridge, minify });
  return { dir, built, remove: () => rm(dir, { recursive: true, force: true }) };
}

// Chromium's sandbox cannot start as root (the CI container runs as root).
export function launchBrowser({ args = [] } = {}) {
  return chromium.launch({
    executablePath: chromiumPath,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ["--font-render-hinting=none", ...args],
  });
}

// One browser and one served test build for a whole test file.
export async function openHarness() {
  const page = await buildTestPage();
  const server = await servePage(page.dir);
  const browser = await launchBrowser();
  return {
    url: server.url,
    policy: server.policy,
    browser,
    async newPage({ setup, colorScheme = "light", reducedMotion = "no-preference", clock = false, viewport } = {}) {
      const context = await browser.newContext({ colorScheme, reducedMotion, viewport: viewport ?? { width: 1000, height: 700 } });
      const tab = await context.newPage();
      const problems = [];
      tab.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
      tab.on("console", (message) => {
        if (message.type() === "error") problems.push(`console: ${message.text()}`);
      });
      await tab.addInitScript((fakeSetup) => {
        window.__violations = [];
        document.addEventListener("securitypolicyviolation", (event) => {
          window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
        });
        if (fakeSetup) window.__fakeSetup = fakeSetup;
      }, setup ?? null);
      await tab.goto(server.url);
      await tab.waitForFunction(() => performance.getEntriesByName("qv-skeleton-filled").length > 0);
      // Installed once the page has started, so start-up runs on real time.
      if (clock) await tab.clock.install();
      return { tab, context, problems };
    },
    async close() {
      await browser.close();
      await server.close();
      await page.remove();
    },
  };
}
