// The shell in chromium with the fake bridge: start-up states, held files,
// application commands, the leave guard on every way out, the serializer,
// the close flow, quick links, the lock screen and the notices.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../harness/page.js";

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const ready = { first_run: false, active_profile_id: profileId, locked: false };

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function withPage(setup, body) {
  const page = await harness.newPage({ setup });
  try {
    await body(page.tab);
    assert.deepEqual(await page.tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

const toasts = (tab) => tab.evaluate(() => [...document.querySelectorAll(".toast")].map((t) => t.textContent));
const firstRoute = (tab) => tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
const hash = (tab) => tab.evaluate(() => location.hash);
const callNames = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).length, name);

test("each bootstrap state shows the welcome, the lock or the ready shell", async () => {
  await withPage({ answer: { app_bootstrap: { ...ready, first_run: true } } }, async (tab) => {
    await tab.waitForSelector(".first-run .sample-letterhead");
    assert.equal(await tab.evaluate(() => document.activeElement.className), "primary sample-letterhead");
    assert.equal(await tab.getAttribute(".letterhead-sheet", "aria-hidden"), "true");
    assert.equal(await tab.evaluate(() => document.querySelector("nav.sidebar").inert), true);
    assert.equal(await tab.textContent("#version"), "v1.0.0");
  });
  await withPage({ answer: { app_bootstrap: { ...ready, locked: true }, security_state: { backoff_remaining_secs: 12.2 } } }, async (tab) => {
    await tab.waitForSelector(".lock-screen");
    assert.equal(await tab.textContent(".lock-screen p.error"), "Too many attempts. Try again in 13s.");
    assert.equal(await tab.evaluate(() => document.querySelector(".language-globe-wrap").classList.contains("is-locked")), true);
    assert.equal(await tab.$(".lock-screen button:has-text('Use')"), null);
  });
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    assert.equal(await tab.evaluate(() => document.querySelector("nav.sidebar").inert), false);
    assert.equal(await tab.getAttribute('.sidebar-item[data-section="home"]', "aria-current"), "page");
    assert.equal(await tab.evaluate(() => document.querySelector(".page-bar").hidden), true);
    assert.match(await tab.textContent("#view"), /not built yet/);
    assert.equal(await callNames(tab, "recurring_sweep"), 1);
    assert.deepEqual(
      await tab.evaluate(() => [...document.querySelectorAll(".quick-item .sidebar-item")].map((a) => a.textContent)),
      ["New certificate", "New letter"],
    );
  });
});

test("the welcome's sample reaches the ready state on the sample's route", async () => {
  const sample = { created: true, profile_id: profileId, type_id: "T1", certificate_document_id: "D9" };
  await withPage({ answer: { app_bootstrap: { ...ready, first_run: true }, load_sample_letterhead: sample, mark_first_run_seen: null } }, async (tab) => {
    await tab.click(".sample-letterhead");
    await tab.waitForFunction(() => window.__fake.callsOf("get_document").some((c) => c.args.id === "D9"));
    assert.equal(await hash(tab), `#/document/D9/${profileId}`);
    assert.deepEqual(await toasts(tab), ["Sample letterhead ready. A certificate draft is open: fill in the name and issue it."]);
    assert.equal(await tab.evaluate(() => document.querySelector("nav.sidebar").inert), false);
  });
});

test("two packs opened during the welcome are told, then opened in turn after Continue", async () => {
  const files = [{ kind: "restore", path: "/home/a/one.cvpack" }, { kind: "restore", path: "C:\\b\\two.cvpack" }];
  await withPage({ answer: { app_bootstrap: { ...ready, first_run: true }, opened_files: files, mark_first_run_seen: null } }, async (tab) => {
    await tab.waitForSelector(".first-run");
    assert.deepEqual(await toasts(tab), [
      "one.cvpack will open once the welcome is done.", "two.cvpack will open once the welcome is done.",
    ]);
    await tab.click(".first-run button:has-text('Continue')");
    await tab.waitForFunction(() => location.hash === "#/settings");
    await tab.waitForFunction(() => document.querySelector("#view").textContent.includes("settings"));
  });
});

test("a file arriving before the bootstrap answers opens once the application is ready", async () => {
  await withPage({ delay: { app_bootstrap: "hold" } }, async (tab) => {
    await tab.evaluate(() => window.__fake.emit("quorvane://open-file", { kind: "check", path: "/x/y.pdf" }));
    await tab.evaluate(() => window.__fake.release("app_bootstrap"));
    await tab.waitForFunction(() => location.hash === "#/check");
    assert.deepEqual(await toasts(tab), []);
  });
});

test("Ctrl+N while locked is refused; after the unlock it opens the chooser", async () => {
  const types = [{ id: "T1", name: "Invoice", purpose: "sales" }, { id: "T2", name: "Letter", purpose: "other" }];
  await withPage({ answer: { app_bootstrap: { ...ready, locked: true }, security_state: {}, unlock_pin: null, list_types: types } }, async (tab) => {
    await tab.waitForSelector(".lock-screen input");
    await tab.keyboard.press("Control+n");
    assert.deepEqual(await toasts(tab), ["Unlock Quorvane with your PIN first, then try again."]);
    assert.equal(await tab.$(".choice-modal"), null);
    await tab.fill(".lock-screen input", "123456");
    await tab.keyboard.press("Enter");
    await firstRoute(tab);
    await tab.keyboard.press("Control+n");
    await tab.waitForSelector(".choice-modal");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".choice-hint")].map((h) => h.textContent)), [
      "Bill a customer and track what they owe.", "Write to someone on your letterhead, numbered like every document.",
    ]);
    assert.equal(await tab.evaluate(() => document.activeElement.className), "choice-option");
    await tab.click(".choice-option:has-text('Letter')");
    // The document screen makes the new draft and names it in the address.
    await tab.waitForFunction(() => window.__fake.callsOf("new_document").length === 1);
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("new_document")[0].args), { profileId, typeId: "T2" });
  });
});

test("the lock screen maps a wrong PIN and checks the length first", async () => {
  await withPage({ answer: { app_bootstrap: { ...ready, locked: true }, security_state: { biometric_label: "Windows Hello" } }, fail: { unlock_pin: "refused: incorrect PIN" } }, async (tab) => {
    await tab.waitForSelector(".lock-screen input");
    await tab.fill(".lock-screen input", "12");
    await tab.click(".lock-screen button.primary");
    assert.equal(await tab.textContent(".lock-screen p.error"), "Enter the 6-digit PIN.");
    await tab.fill(".lock-screen input", "654321");
    await tab.click(".lock-screen button.primary");
    await tab.waitForFunction(() => document.querySelector(".lock-screen p.error").textContent === "Incorrect PIN.");
    assert.equal(await tab.inputValue(".lock-screen input"), "");
    await tab.click(".lock-screen button.link");
    assert.equal(await tab.textContent(".forgot-pin"), "Windows Hello is not available on this computer yet.");
  });
});

test("print: a draft, an imported copy, home, a busy Print button, and no profile for the register", async () => {
  const doc = (over) => ({ id: "D1", status: "issued", number_text: "INV-1", ...over });
  const cases = [
    [doc({ status: "draft" }), "This document is a draft, so it has no PDF yet. Issue it first, then print it."],
    [doc({ duplicate_flag: true }), "This is an imported copy, so it has no PDF of its own here. Print it where it was issued."],
  ];
  for (const [answer, toast] of cases) {
    await withPage({ answer: { get_document: answer } }, async (tab) => {
      await firstRoute(tab);
      await tab.evaluate((p) => { location.hash = `#/document/D1/${p}`; }, profileId);
      await tab.waitForFunction(() => document.querySelector(".page-bar").hidden === false);
      await tab.keyboard.press("Control+p");
      await tab.waitForFunction(() => document.querySelector(".toast"));
      assert.deepEqual(await toasts(tab), [toast]);
    });
  }
  await withPage({ answer: { get_document: doc({}) } }, async (tab) => {
    await firstRoute(tab);
    await tab.keyboard.press("Control+p");
    await tab.waitForFunction(() => document.querySelector(".toast"));
    assert.deepEqual(await toasts(tab), ["There is nothing to print here. Open an issued document, then try again."]);
    await tab.evaluate((p) => { location.hash = `#/document/D1/${p}`; }, profileId);
    await tab.waitForFunction(() => document.querySelector("#view .document-screen, #view p.error"));
    await tab.evaluate(() => {
      const b = document.createElement("button");
      b.dataset.command = "print";
      b.disabled = true;
      document.getElementById("view").append(b);
      document.querySelector(".toast").remove();
    });
    await tab.keyboard.press("Control+p");
    await tab.waitForFunction(() => document.querySelector(".toast"));
    assert.deepEqual(await toasts(tab), ["Already printing this document. Wait for the print window, then try again."]);
  });
  await withPage({ answer: { app_bootstrap: { ...ready, active_profile_id: null } } }, async (tab) => {
    await firstRoute(tab);
    await tab.keyboard.press("Control+Shift+R");
    await tab.waitForFunction(() => location.hash === "#/profiles");
    assert.deepEqual(await toasts(tab), [
      "The register lists a profile's issued numbers. Create a profile first, then try again.",
    ]);
  });
});

test("a dirty form meets the leave dialog on a sidebar click, a typed address and Back", async () => {
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => { location.hash = "#/settings"; });
    await tab.waitForFunction(() => document.querySelector("#view").textContent.includes("settings"));
    const dirty = () => tab.evaluate(() => window.__page.widgets.registerLeaveGuard({ isDirty: () => true, thing: "Acme", save: async () => false }));
    const stay = async () => {
      await tab.waitForSelector(".modal");
      await tab.click(".modal button:has-text('Stay here')");
      await tab.waitForFunction(() => !document.querySelector(".modal"));
    };
    await dirty();
    await tab.click('.sidebar-item[data-section="records"]');
    await stay();
    assert.equal(await hash(tab), "#/settings");
    await tab.evaluate(() => { location.hash = "#/types"; });
    await stay();
    assert.equal(await hash(tab), "#/settings");
    await tab.click(".back-button");
    await stay();
    assert.equal(await hash(tab), "#/settings");
    assert.match(await tab.textContent("#view"), /settings/);
    // Discarding lets the typed address through.
    await tab.evaluate(() => { location.hash = "#/types"; });
    await tab.click(".modal button:has-text('Discard and continue')");
    await tab.waitForFunction(() => document.querySelector("#view").textContent.includes("types"));
    assert.equal(await hash(tab), "#/types");
    await tab.keyboard.press("Alt+ArrowLeft");
    await tab.waitForFunction(() => location.hash === "#/settings");
  });
});

test("three quick sidebar clicks draw only the last screen", async () => {
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => {
      window.__drawn = [];
      new MutationObserver(() => window.__drawn.push(document.getElementById("view").textContent))
        .observe(document.getElementById("view"), { childList: true });
      window.__fake.delay("app_bootstrap", "hold");
    });
    for (const section of ["records", "types", "settings"]) await tab.click(`.sidebar-item[data-section="${section}"]`);
    await tab.evaluate(() => { window.__fake.release("app_bootstrap"); window.__fake.reset("app_bootstrap"); });
    await tab.waitForFunction(() => document.querySelector("#view").textContent.includes("settings"));
    await tab.evaluate(() => window.__fake.release("app_bootstrap"));
    await new Promise((r) => setTimeout(r, 100));
    const drawn = await tab.evaluate(() => window.__drawn);
    assert.ok(!drawn.some((t) => t.includes("types")), drawn.join(" | "));
    assert.match(drawn[drawn.length - 1], /settings/);
    assert.equal(await tab.getAttribute('.sidebar-item[data-section="settings"]', "aria-current"), "page");
  });
});

test("the close flow: tray, close, and ask with Cancel storing nothing", async () => {
  await withPage({ answer: { get_ui_setting: "tray", keep_in_tray: null } }, async (tab) => {
    await firstRoute(tab);
    assert.equal(await tab.evaluate(() => window.__fake.requestClose()), false);
    assert.equal(await callNames(tab, "keep_in_tray"), 1);
    assert.equal(await tab.$(".modal"), null);
  });
  await withPage({ answer: { get_ui_setting: "close" } }, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => window.__fake.requestClose());
    assert.deepEqual(await tab.evaluate(() => window.__fake.windowLog), ["destroy"]);
  });
  await withPage({ answer: { set_ui_setting: null, keep_in_tray: null } }, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => { window.__closing = window.__fake.requestClose(); });
    await tab.waitForSelector(".modal");
    assert.equal(await tab.evaluate(() => document.activeElement.textContent), "Keep running in the tray");
    await tab.check(".modal input[type=checkbox]");
    await tab.click(".modal button:has-text('Cancel')");
    await tab.evaluate(() => window.__closing);
    assert.equal(await callNames(tab, "set_ui_setting"), 0);
    assert.equal(await callNames(tab, "keep_in_tray"), 0);
    await tab.evaluate(() => { window.__closing = window.__fake.requestClose(); });
    await tab.waitForSelector(".modal");
    await tab.check(".modal input[type=checkbox]");
    await tab.click(".modal button:has-text('Keep running in the tray')");
    await tab.evaluate(() => window.__closing);
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("set_ui_setting").map((c) => c.args)), [
      { key: "close_choice", value: "tray" },
    ]);
    assert.equal(await callNames(tab, "keep_in_tray"), 1);
  });
});

test("a Letter quick link opens a type named Lettre; Delete removes a link", async () => {
  const types = [{ id: "T7", name: "Lettre", purpose: "other" }];
  await withPage({ answer: { list_types: types, set_ui_setting: null } }, async (tab) => {
    await firstRoute(tab);
    await tab.click(".quick-item .sidebar-item:has-text('New letter')");
    await tab.waitForFunction(() => window.__fake.callsOf("new_document").length === 1);
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("new_document")[0].args), { profileId, typeId: "T7" });
    await tab.focus(".quick-item .sidebar-item:has-text('New certificate')");
    await tab.keyboard.press("Delete");
    await tab.waitForFunction(() => document.querySelectorAll(".quick-item").length === 1);
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("set_ui_setting").map((c) => c.args)), [
      { key: "quick_links", value: '[{"kind":"newdoc","typeName":"Letter"}]' },
    ]);
  });
});

test("the notices: sections from the licence text, and the contents scroll without changing the route", async () => {
  const bar = "-".repeat(30);
  const text = { fonts_text: "OFL text", font_families: ["Inter"], libraries_text: `${bar}\nzlib\n${bar}\nzlib text\n` };
  await withPage({ answer: { licences_text: text } }, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => { location.hash = "#/licences"; });
    await tab.waitForSelector(".licence-page");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".licence-toc a")].map((a) => a.textContent)), ["Fonts (Inter)", "zlib"]);
    await tab.click(".licence-toc a:has-text('zlib')");
    assert.equal(await hash(tab), "#/licences");
    assert.equal(await tab.getAttribute('.sidebar-item[data-section="settings"]', "aria-current"), "page");
  });
  await withPage({ fail: { licences_text: "disk gone" } }, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => { location.hash = "#/licences"; });
    await tab.waitForFunction(() => document.querySelector("#view").textContent.startsWith("Could not open this page"));
    assert.equal(await tab.textContent("#view"), "Could not open this page: disk gone");
  });
});

test("the chooser without a profile offers only Go to Profiles", async () => {
  await withPage({ answer: { app_bootstrap: { ...ready, active_profile_id: null } } }, async (tab) => {
    await firstRoute(tab);
    await tab.click(".sidebar-new");
    await tab.waitForSelector(".choice-modal");
    assert.equal(await tab.evaluate(() => document.querySelectorAll(".choice-option").length), 0);
    await tab.click(".choice-modal button:has-text('Go to Profiles')");
    await tab.waitForFunction(() => location.hash === "#/profiles");
  });
});
