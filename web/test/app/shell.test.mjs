// The shell in chromium with the fake bridge: start-up states, held files,
// application commands, the leave guard on every way out, the serializer,
// the close flow, quick links, the lock screen and the notices.

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenTests } from "../harness/screen-tests.js";
import { idle } from "../harness/time.js";

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const ready = { first_run: false, active_profile_id: profileId, locked: false };

const screens = screenTests();
// Every page here differs only in the fake's answers.
const withPage = (setup, body) => screens.withPage({ setup }, body);

const toasts = (tab) => tab.evaluate(() => [...document.querySelectorAll(".toast")].map((t) => t.textContent));
const firstRoute = (tab) => tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
const hash = (tab) => tab.evaluate(() => location.hash);
// The document screen gives a new draft its id in place, so the address a
// control asked for is read from the hash change it made.
const recordHashes = (tab) => tab.evaluate(() => {
  window.__hashes = [];
  addEventListener("hashchange", (event) => window.__hashes.push(new URL(event.newURL).hash));
});
const firstHash = async (tab) => {
  await tab.waitForFunction(() => window.__hashes.length > 0);
  return tab.evaluate(() => window.__hashes[0]);
};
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
    await tab.waitForSelector("#view section.home");
    assert.equal(await callNames(tab, "recurring_sweep"), 1);
    assert.deepEqual(
      await tab.evaluate(() => [...document.querySelectorAll(".quick-item .sidebar-item")].map((a) => a.textContent)),
      ["New certificate", "New letter"],
    );
  });
});

test("the welcome's sample reaches the ready state on the sample's route", async () => {
  const draft = "d1000000-0000-4000-8000-000000000001";
  const sample = { created: true, profile_id: profileId, type_id: "T1", certificate_document_id: draft };
  await withPage({ fixtures: ["document"], answer: { app_bootstrap: { ...ready, first_run: true }, load_sample_letterhead: sample, mark_first_run_seen: null } }, async (tab) => {
    await tab.click(".sample-letterhead");
    await firstRoute(tab);
    assert.equal(await hash(tab), `#/document/${draft}/${profileId}`);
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
    await tab.waitForSelector("#view section.settings");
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

test("the bootstrap is asked beside the language; its answer or its failure shows once both are in", async () => {
  const firstAsked = (tab) => tab.evaluate(() => {
    const names = window.__fake.calls.map((call) => call.name);
    return ["app_bootstrap", "system_locale", "get_ui_setting"].map((name) => names.indexOf(name));
  });
  await withPage({ delay: { system_locale: 200 } }, async (tab) => {
    await firstRoute(tab);
    await tab.waitForSelector("#view section.home");
    const [bootstrap, locale, setting] = await firstAsked(tab);
    assert.ok(bootstrap >= 0 && bootstrap < locale && bootstrap < setting, "asked before the language answered");
  });
  await withPage({ delay: { system_locale: 200 }, fail: { app_bootstrap: "the database is busy" } }, async (tab) => {
    await tab.waitForSelector("#view p.error");
    assert.equal(await tab.textContent("#view p.error"), "Could not start: the database is busy");
    assert.equal(await tab.textContent(".tagline"), "Documents from your own letterhead.");
  });
});

test("Ctrl+N while locked is refused; after the unlock it opens the chooser", async () => {
  const types = [{ id: "T1", name: "Invoice", purpose: "sales" }, { id: "T2", name: "Letter", purpose: "other" }];
  await withPage({ answer: { app_bootstrap: { ...ready, locked: true }, security_state: {}, unlock_pin: null, list_types: types } }, async (tab) => {
    await tab.waitForSelector(".lock-screen input");
    // Focus is in the PIN field, whose name alone does not say the program is locked.
    await tab.waitForFunction(() => document.getElementById("sr-assertive")?.textContent === "Locked");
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
    await recordHashes(tab);
    await tab.click(".choice-option:has-text('Letter')");
    assert.equal(await firstHash(tab), `#/document/new/${profileId}/T2`);
  });
});

test("the lock screen maps a wrong PIN and checks the length first", async () => {
  await withPage({ answer: { app_bootstrap: { ...ready, locked: true }, security_state: { biometric_label: "Biometric unlock" } }, fail: { unlock_pin: { error: "refused: incorrect PIN", kind: "Pin", detail: { reason: "wrong_pin" } } } }, async (tab) => {
    await tab.waitForSelector(".lock-screen input");
    await tab.fill(".lock-screen input", "12");
    await tab.click(".lock-screen button.primary");
    assert.equal(await tab.textContent(".lock-screen p.error"), "Enter the 6-digit PIN.");
    await tab.fill(".lock-screen input", "654321");
    await tab.click(".lock-screen button.primary");
    await tab.waitForFunction(() => document.querySelector(".lock-screen p.error").textContent === "Incorrect PIN.");
    assert.equal(await tab.inputValue(".lock-screen input"), "");
    await tab.click(".lock-screen button.link");
    assert.equal(await tab.textContent(".forgot-pin"), "Forgot your PIN? Close Quorvane and follow the steps in its README to remove it.");
    assert.equal(await tab.$(".lock-screen button:not(.primary):not(.link)"), null, "no biometric button");
  });
});

test("the lock screen's forgotten PIN wants six digits twice and empties both boxes when refused", async () => {
  const security = { biometric_available: true, biometric_label: "Fingerprint" };
  await withPage({ answer: { app_bootstrap: { ...ready, locked: true }, security_state: security }, fail: { forgot_pin: "the reader was cancelled" } }, async (tab) => {
    await tab.waitForSelector(".lock-screen input");
    await tab.click(".lock-screen button.link");
    const box = (n) => `.forgot-pin input >> nth=${n}`;
    const cases = [["12", "12", "Enter a 6-digit PIN."], ["١٢٣٤٥٦", "١٢٣٤٥٦", "Enter a 6-digit PIN."], ["123456", "654321", "The two PINs do not match."]];
    for (const [first, second, said] of cases) {
      await tab.fill(box(0), first);
      await tab.fill(box(1), second);
      await tab.click(".forgot-pin button");
      assert.equal(await tab.textContent(".lock-screen p.error"), said, first);
    }
    await tab.fill(box(1), "123456");
    await tab.click(".forgot-pin button");
    await tab.waitForFunction(() => document.querySelector(".lock-screen p.error").textContent.includes("the reader was cancelled"));
    assert.deepEqual([await tab.inputValue(box(0)), await tab.inputValue(box(1))], ["", ""]);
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
    await tab.waitForSelector("#view .document-screen, #view > p.error");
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
    await tab.waitForSelector("#view section.settings");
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
    assert.ok(await tab.$("#view section.settings"));
    // Discarding lets the typed address through.
    await tab.evaluate(() => { location.hash = "#/types"; });
    await tab.click(".modal button:has-text('Discard and continue')");
    await tab.waitForSelector("#view section.types-screen");
    assert.equal(await hash(tab), "#/types");
    // A key pressed while the discarded leave is still finishing its move is
    // dropped on purpose, so the move is let settle first.
    await idle(tab);
    await tab.keyboard.press("Alt+ArrowLeft");
    await tab.waitForFunction(() => location.hash === "#/settings");
  });
});

test("three quick sidebar clicks draw only the last screen", async () => {
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => {
      window.__drawn = [];
      new MutationObserver(() => window.__drawn.push(document.getElementById("view").firstElementChild?.className ?? ""))
        .observe(document.getElementById("view"), { childList: true });
      window.__fake.delay("app_bootstrap", "hold");
    });
    for (const section of ["records", "types", "settings"]) await tab.click(`.sidebar-item[data-section="${section}"]`);
    await tab.evaluate(() => { window.__fake.release("app_bootstrap"); window.__fake.reset("app_bootstrap"); });
    await tab.waitForSelector("#view section.settings");
    await tab.evaluate(() => window.__fake.release("app_bootstrap"));
    await idle(tab);
    const drawn = await tab.evaluate(() => window.__drawn);
    // The records screen, already running when the others were asked for,
    // may finish; the types screen in between must never draw.
    assert.ok(!drawn.some((t) => t.includes("types screen")), drawn.join(" | "));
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

test("before a profile exists the sidebar offers no new-document links; they come once one is made", async () => {
  await withPage({ answer: { app_bootstrap: { ...ready, active_profile_id: null } } }, async (tab) => {
    await firstRoute(tab);
    const quick = () => tab.evaluate(() => [...document.querySelectorAll(".quick-list > *")].map((a) => a.textContent));
    await tab.waitForFunction(() => !document.querySelector(".quick-item"));
    assert.equal((await quick()).length, 1);
    assert.doesNotMatch((await quick())[0], /New /);
    await tab.evaluate((id) => window.__fake.answer("app_bootstrap", { first_run: false, active_profile_id: id, locked: false }), profileId);
    await tab.evaluate(() => { location.hash = "#/settings"; });
    await tab.waitForFunction(() => document.querySelectorAll(".quick-item").length === 2);
    assert.deepEqual(await quick(), ["New certificate×", "New letter×"]);
  });
});

test("a Letter quick link opens a type named Lettre; Delete removes a link", async () => {
  const types = [{ id: "T7", name: "Lettre", purpose: "other" }];
  await withPage({ answer: { list_types: types, set_ui_setting: null } }, async (tab) => {
    await firstRoute(tab);
    await recordHashes(tab);
    await tab.click(".quick-item .sidebar-item:has-text('New letter')");
    assert.equal(await firstHash(tab), `#/document/new/${profileId}/T7`);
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

test("what the pictures showed: one indent for the sidebar's links, a long choice list scrolling under its title, the back arrow mirrored", async () => {
  const types = ["Invoice", "Delivery Note", "Receipt", "Estimate"].map((name, n) => ({ id: `T${n}`, name, purpose: "other" }));
  for (const lang of ["en", "ar"]) {
    await withPage({ answer: { system_locale: lang, list_types: types } }, async (tab) => {
      await firstRoute(tab);
      const edges = await tab.evaluate(() => [...document.querySelectorAll(".sidebar-section > .sidebar-item")].map((a) => {
        const box = a.getBoundingClientRect();
        return `${box.left},${box.right}`;
      }));
      assert.equal(new Set(edges).size, 1, `${lang}: ${edges}`);
      await tab.click(".quick-add");
      await tab.waitForSelector(".choice-modal");
      const modal = await tab.evaluate(() => {
        const list = document.querySelector(".choice-modal .choice-list");
        return { overflows: list.scrollHeight > list.clientHeight, top: list.scrollTop, focused: document.activeElement.textContent };
      });
      assert.deepEqual(modal, { overflows: true, top: 0, focused: lang === "en" ? "New invoice" : "إنشاء فاتورة" });
      await tab.keyboard.press("Escape");
      await tab.evaluate(() => { location.hash = "#/settings"; });
      await tab.waitForFunction(() => document.querySelector(".page-bar").hidden === false);
      const flipped = await tab.evaluate(() => getComputedStyle(document.querySelector(".back-button svg")).transform);
      assert.equal(flipped, lang === "en" ? "none" : "matrix(-1, 0, 0, 1, 0, 0)");
    });
  }
});

test("the start's files still being put in place show on every screen until the last, in English and Arabic", async () => {
  for (const lang of ["en", "ar"]) {
    await withPage({ answer: { system_locale: lang } }, async (tab) => {
      await tab.waitForSelector("#view section.home");
      await tab.evaluate(() => window.__fake.emit("quorvane://start-moves", { done: 250, total: 1000 }));
      await tab.waitForSelector(".start-moves");
      assert.equal(await tab.getAttribute(".start-moves", "role"), "status");
      const shown = await tab.textContent(".start-moves");
      if (lang === "en") {
        assert.equal(shown, "Putting the files of issued documents in place: 25% done" +
          "You can go on working. A document whose file is still to come opens once it is in place.");
      } else {
        assert.match(shown, /ملفات المستندات الصادرة/);
      }
      assert.equal(await tab.evaluate(() => document.querySelector(".start-moves progress").value), 0.25);
      await tab.click('.sidebar-item[data-section="settings"]');
      await tab.waitForSelector("#view section.settings");
      await tab.evaluate(() => window.__fake.emit("quorvane://start-moves", { done: 900, total: 1000 }));
      assert.equal(await tab.evaluate(() => document.querySelectorAll(".start-moves").length), 1);
      assert.equal(await tab.evaluate(() => document.querySelector(".start-moves progress").value), 0.9);
      if (process.env.QV_SCREENSHOTS) await tab.screenshot({ path: `${process.env.QV_SCREENSHOTS}/start-moves-${lang}.png` });
      await tab.evaluate(() => window.__fake.emit("quorvane://start-moves", { done: 1000, total: 1000 }));
      await tab.waitForFunction(() => document.querySelector(".start-moves") === null);
    });
  }
});
