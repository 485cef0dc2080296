// The settings screen and its export and import card in chromium with the
// fake bridge: the cards in order, each failed save putting its control
// back, the PIN card redrawn from the back end, the Updates card's module
// loaded once, exports through the save dialog, and an import planned,
// applied, refused and opened with the program.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const otherId = "5f0a9c1e-1111-4c55-9a9e-6f1f0d3b2a22";
const noPin = {
  has_pin: false, locked: false, backoff_remaining_secs: 0, biometric_available: false, biometric_enabled: false,
  biometric_label: "Biometric unlock",
};
const profiles = [{ id: profileId, display_name: "Acme" }, { id: otherId, display_name: "" }];

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function onSettings(answers, body, { fail } = {}) {
  const page = await harness.newPage({ setup: { answer: { security_state: noPin, list_profiles: profiles, ...answers }, fail } });
  const { tab } = page;
  const requests = [];
  tab.on("request", (request) => requests.push(request.url()));
  try {
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate(() => { location.hash = "#/settings"; });
    await tab.waitForSelector("section.settings .export-import");
    await body(tab, requests);
    assert.deepEqual(await tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

const text = (tab, selector) => tab.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
const toasts = (tab) => tab.evaluate(() => [...document.querySelectorAll(".toast")].map((t) => t.textContent));
const calls = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).map((c) => c.args), name);
const slotText = (tab) => text(tab, ".autosave-slot p");

test("the cards stand in order and an empty device offers no profile", async () => {
  await onSettings({ list_profiles: [], app_bootstrap: { first_run: false, active_profile_id: null, locked: false } }, async (tab) => {
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll("section.settings .card-title")].map((h) => h.textContent)), [
      "Active profile", "Updates", "Sharing", "Interface language", "When you close the window", "App PIN", "Export and import",
      "Open-source notices",
    ]);
    assert.equal(await slotText(tab), "Choices on this screen save by themselves. Each save is shown here.");
    assert.equal(await tab.evaluate(() => document.querySelector(".profile-picker select").disabled), true);
    assert.equal(await text(tab, ".profile-picker option"), "No profiles yet");
    assert.equal(await text(tab, ".profile-picker .field-hint"), "No profiles yet: import a backup below or create one in Profiles.");
    assert.equal(await tab.evaluate(() => document.querySelector(".profile-picker .button-row button").disabled), true);
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".export-block button")].map((b) => b.disabled)), [true, true]);
    assert.match(await text(tab, ".pin-control"), /Forgot your PIN\? Close Quorvane and follow the steps in its README to remove it\./);
    assert.doesNotMatch(await text(tab, ".pin-control"), /Windows|Hello|Biometric/);
    assert.equal(await tab.$(".pin-control .check-field"), null, "no biometric box without a PIN");
    await tab.click(".licences-card button");
    await tab.waitForFunction(() => location.hash === "#/licences");
  });
});

test("each failed save puts its control back and says so", async () => {
  const fail = {
    set_mark_sent_after_share: "database is locked",
    set_ui_setting: "disk full",
    set_active_profile: "refused: no such profile",
  };
  await onSettings({ get_ui_setting: "sideways", get_mark_sent_after_share: false }, async (tab) => {
    const box = ".card:nth-of-type(3) input[type=checkbox]";
    assert.equal(await tab.isChecked(box), false);
    await tab.click(box);
    await tab.waitForFunction(() => document.querySelector(".autosave-slot p").classList.contains("status-error"));
    assert.equal(await tab.isChecked(box), false);
    assert.equal(await slotText(tab), "Could not save: database is locked The box was put back as it was; try again.");
    assert.deepEqual(await calls(tab, "set_mark_sent_after_share"), [{ on: true }]);

    const close = "section.settings .card:nth-of-type(5) select";
    assert.equal(await tab.inputValue(close), "ask", "an unknown stored choice asks");
    await tab.selectOption(close, "tray");
    await tab.waitForFunction(() => window.__fake.callsOf("set_ui_setting").length === 1);
    await tab.waitForFunction((s) => document.querySelector(s).value === "ask", close);

    const language = "section.settings .card:nth-of-type(4) select";
    await tab.selectOption(language, "fr");
    await tab.waitForFunction(() => window.__fake.callsOf("set_ui_setting").length === 2);
    await tab.waitForFunction((s) => document.querySelector(s).value === "system", language);
    assert.equal(await tab.evaluate(() => document.documentElement.lang), "en");

    await tab.selectOption(".profile-picker select", otherId);
    await tab.waitForFunction(() => /Could not change the active profile/.test(document.querySelector(".autosave-slot p").textContent));
    assert.equal(await tab.inputValue(".profile-picker select"), otherId, "the select keeps the chosen option");
    assert.ok((await toasts(tab)).includes("Could not change the active profile: refused: no such profile Try again."));
  }, { fail });
});

test("saved choices report in the slot and reach the shell", async () => {
  await onSettings({ set_mark_sent_after_share: null, set_ui_setting: null, set_active_profile: null, get_mark_sent_after_share: true }, async (tab) => {
    await tab.click("section.settings .card:nth-of-type(3) input[type=checkbox]");
    await tab.waitForFunction(() => /^Saved at /.test(document.querySelector(".autosave-slot p").textContent));
    assert.ok((await toasts(tab)).includes("Sharing will no longer mark a document as Sent."));
    await tab.selectOption("section.settings .card:nth-of-type(5) select", "close");
    await tab.waitForFunction(() => window.__fake.callsOf("set_ui_setting").length === 1);
    assert.deepEqual(await calls(tab, "set_ui_setting"), [{ key: "close_choice", value: "close" }]);
    await tab.selectOption(".profile-picker select", otherId);
    await tab.waitForFunction(() => window.__fake.callsOf("set_active_profile").length === 1);
    await tab.waitForFunction(() => [...document.querySelectorAll(".toast")].some((t) => /Active profile changed/.test(t.textContent)));
    await tab.click(".profile-picker .button-row button");
    assert.deepEqual(await calls(tab, "open_docs_folder"), [{ profileId: otherId }]);
    assert.equal(await tab.evaluate(() => document.querySelector(".export-block button").disabled), false);
  });
});

test("the PIN card checks its boxes, then redraws from the back end", async () => {
  await onSettings({ set_pin: null, set_biometric: null }, async (tab) => {
    const setPin = async (a, b) => {
      await tab.fill(".pin-control input >> nth=0", a);
      await tab.fill(".pin-control input >> nth=1", b);
      await tab.click(".pin-control button.primary");
    };
    for (const [a, b, problem] of [["12345", "12345", "Enter a 6-digit PIN."], ["123456", "654321", "The two PINs do not match."], ["١٢٣٤٥٦", "١٢٣٤٥٦", "Enter a 6-digit PIN."]]) {
      await setPin(a, b);
      assert.equal(await text(tab, ".pin-message"), problem);
    }
    assert.ok((await toasts(tab)).includes("The two PINs do not match. Enter the same PIN in both boxes."));
    assert.deepEqual(await calls(tab, "set_pin"), []);

    await tab.evaluate((state) => window.__fake.answer("security_state", state), { ...noPin, has_pin: true });
    await setPin("123456", "123456");
    await tab.waitForSelector("text=Change PIN");
    assert.deepEqual(await calls(tab, "set_pin"), [{ pin: "123456" }]);
    assert.equal(await text(tab, ".pin-control .status-box"), "A PIN is set.");
    assert.equal(await tab.$(".pin-control .check-field"), null, "no biometric box where this system has none");
    assert.doesNotMatch(await text(tab, ".pin-control"), /Windows|Hello|Biometric/);
    assert.match(await slotText(tab), /^Saved at /);

    await tab.evaluate(() => window.__fake.fail("clear_pin", "internal error: PIN store unavailable"));
    await tab.click("text=Clear PIN");
    await tab.waitForFunction(() => document.querySelector(".pin-message").textContent !== "");
    assert.equal(await text(tab, ".pin-message"), "internal error: PIN store unavailable");
  });
  await onSettings({ security_state: { ...noPin, has_pin: true, biometric_available: true } }, async (tab) => {
    await tab.evaluate(() => window.__fake.fail("set_biometric", "Set a PIN first, then you can turn on the biometric unlock."));
    await tab.click(".pin-control .check-field input");
    await tab.waitForFunction(() => document.querySelector(".pin-message").textContent !== "");
    assert.equal(await tab.isChecked(".pin-control .check-field input"), false);
    assert.ok((await toasts(tab)).includes("Set a PIN first, then you can turn on the biometric unlock. The setting was left as it was."));
  });
});

test("the Updates card loads its module once and shows what the check found", async () => {
  await onSettings({ update_check: null }, async (tab, requests) => {
    await tab.waitForSelector(".update-control");
    await tab.click(".update-control button");
    await tab.waitForFunction(() => document.querySelector(".update-status").textContent === "Quorvane is up to date.");
    assert.equal(await tab.evaluate(() => document.querySelectorAll(".update-control button")[1].hidden), true);
    await tab.evaluate(() => window.__fake.answer("update_check", { version: "1.2.0", notes: "" }));
    await tab.click(".update-control button");
    await tab.waitForFunction(() => document.activeElement?.textContent === "Install and restart");
    assert.equal(await text(tab, ".update-status"), "Version 1.2.0 is ready to install.");
    await tab.evaluate(() => { location.hash = "#/"; });
    await tab.evaluate(() => { location.hash = "#/settings"; });
    await tab.waitForSelector(".update-control");
    assert.equal(requests.filter((url) => /\/update-[^/]*\.js$/.test(url)).length, 1);
  });
});

test("a running export shows on the screen how far it has got and that other work waits, and gives the focus back, in English and Arabic", async () => {
  for (const lang of ["en", "ar"]) {
    await onSettings({ system_locale: lang, export_pack: { path: "/tmp/backup.cvpack", counts: {} } }, async (tab) => {
      await tab.evaluate(() => {
        window.__fake.delay("export_pack", "hold");
        window.__fake.queueDialogAnswer("save", "/tmp/backup.cvpack");
      });
      // Started by keyboard: once it ends, the focus is back where it was.
      await tab.focus(".export-block button >> nth=1");
      await tab.keyboard.press("Enter");
      await tab.waitForSelector(".pack-progress");
      assert.equal(await tab.getAttribute(".pack-progress", "role"), "status");
      await tab.evaluate(() => window.__fake.emit("quorvane://pack-progress",
        { operation: "export", phase: "writing", done: 42, total: 100 }));
      const shown = await text(tab, ".pack-progress");
      if (lang === "en") assert.equal(shown, "Exporting the pack: 42% doneOther work waits until it ends.");
      else assert.match(shown, /تصدير الحزمة/);
      assert.equal(await tab.evaluate(() => document.querySelector(".pack-progress-bar").value), 0.42);
      if (process.env.QV_SCREENSHOTS) await tab.screenshot({ path: `${process.env.QV_SCREENSHOTS}/pack-progress-${lang}.png` });
      await tab.evaluate(() => window.__fake.release("export_pack"));
      await tab.waitForFunction(() => document.querySelector(".pack-progress") === null);
      await tab.waitForFunction(() => document.querySelector(".export-note").textContent !== "");
      assert.equal(await tab.evaluate(() => document.activeElement === document.querySelectorAll(".export-block button")[1]), true,
        "focus is back on Export pack");
    });
  }
});

test("exports go through the save dialog; a cancelled one shows nothing", async () => {
  const counts = { profiles: 1, types: 4, catalog_lines: 2, assets: 1, parties: 3, documents: 9, payments: 2, pdfs: 9 };
  await onSettings({ export_pack: { path: "/tmp/backup.cvpack", counts } }, async (tab) => {
    await tab.click(".export-block button >> nth=1");
    await tab.waitForFunction(() => window.__fake.dialogCalls.length === 1);
    assert.equal(await text(tab, ".export-note"), "");
    assert.deepEqual(await toasts(tab), []);
    assert.deepEqual(await calls(tab, "export_pack"), []);

    await tab.evaluate(() => window.__fake.queueDialogAnswer("save", "/tmp/backup.cvpack"));
    await tab.click(".export-block button >> nth=1");
    await tab.waitForFunction(() => document.querySelector(".export-note").textContent !== "");
    assert.equal(await text(tab, ".export-note"),
      "Exported to backup.cvpack: 1 profile, 4 document types, 2 catalog lines, 1 image, 3 parties, 9 documents, 2 payments, and 9 PDFs.");
    assert.deepEqual(await calls(tab, "export_pack"), [{ profileIds: [profileId], dest: "/tmp/backup.cvpack" }]);
    // A bare name opens the dialog in the Documents folder; the day keeps
    // one export from replacing the last.
    const today = await tab.evaluate(() => {
      const now = new Date();
      const pad = (n) => String(n).padStart(2, "0");
      return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
    });
    assert.deepEqual(await tab.evaluate(() => window.__fake.dialogCalls[1].options),
      { filters: [{ name: "Quorvane pack", extensions: ["cvpack"] }], defaultPath: `quorvane-backup-${today}.cvpack` });
    assert.ok((await toasts(tab)).includes("Export saved. Keep the file somewhere safe."));

    await tab.evaluate(() => {
      window.__fake.fail("export_setup", "permission denied");
      window.__fake.queueDialogAnswer("save", "/root/x.cvsetup");
    });
    await tab.click(".export-block button >> nth=0");
    await tab.waitForFunction(() => /permission/.test(document.querySelector(".export-note").textContent));
    assert.equal(await text(tab, ".export-note"), "Could not export: permission denied");
    assert.equal(await tab.evaluate(() => document.querySelector(".export-note").classList.contains("status-error")), true);
  });
});

test("an export whose date could not be recorded says the backup is complete and why, in English and Arabic", async () => {
  const warning = { code: "backup_date_not_recorded", message: "the backup is complete; its date could not be recorded: disk I/O error", error: "disk I/O error" };
  const expected = {
    en: "Exported to backup.cvpack: 1 profile. The backup is complete; its date could not be recorded: disk I/O error",
    ar: "النسخة الاحتياطية كاملة، لكن تعذّر تسجيل تاريخها: disk I/O error",
  };
  for (const lang of ["en", "ar"]) {
    await onSettings({ system_locale: lang, export_pack: { path: "/tmp/backup.cvpack", counts: { profiles: 1 }, warning } }, async (tab) => {
      await tab.evaluate(() => window.__fake.queueDialogAnswer("save", "/tmp/backup.cvpack"));
      await tab.click(".export-block button >> nth=1");
      await tab.waitForFunction(() => document.querySelector(".export-note").textContent !== "");
      const shown = await text(tab, ".export-note");
      if (lang === "en") assert.equal(shown, expected.en);
      else assert.ok(shown.endsWith(expected.ar), shown);
      assert.deepEqual(await tab.evaluate(() => ["status-info", "status-error"].map((c) => document.querySelector(".export-note").classList.contains(c))),
        [true, false]);
    });
  }
});

const report = {
  profiles: [{ id: profileId, display_name: "Acme", is_new: false,
    replaced: { edited_on: "2025-01-10", exported_on: "2025-03-01", pack_edited_on: "2025-02-20" } }],
  types: [
    { id: "T1", profile_id: profileId, name: "Invoice", is_new: false, prefix: "INV-", pad: 4, numbering: { device_choice_next_number: 12, after_max_next_number: 40 },
      kept_schedule: { stored_next_run_date: "2026-06-01", pack_next_run_date: "2026-01-01" }, unchanged: true },
    { id: "T2", profile_id: "elsewhere", name: "Receipt", is_new: false, prefix: "R-", pad: 2, numbering: { device_choice_next_number: 123, after_max_next_number: 130 } },
  ],
  catalog_lines: [{ id: "C1", profile_id: profileId, description: "Consulting hour", is_new: false,
    kept: { edited_on: "2026-03-14", exported_on: "2025-03-01", pack_edited_on: "2025-02-01" } }],
  signers: [{ id: "S1", profile_id: profileId, name: "Dana Roe", is_new: false }],
  parties_new: 1, parties_already_present: 0,
  documents: [{ id: "D1", status: "new", number_text: "INV-0001" }, { id: "D2", status: "duplicate", number_text: "" },
    { id: "D3", status: "updated", number_text: "INV-0003", move: { from: "draft", to: "issued" } }],
  payments_new: 0, payments_already_present: 0,
};
const summary = {
  profiles_inserted: 0, profiles_replaced: 1, profiles_kept: 0, types_inserted: 0, types_replaced: 2, types_kept: 0,
  catalog_lines_inserted: 0, catalog_lines_replaced: 0, catalog_lines_kept: 1, signers_kept: 0, assets_inserted: 0,
  parties_inserted: 1, parties_already_present: 0, documents_inserted: 1, documents_already_present: 0,
  documents_duplicated: 1, documents_updated: 1, payments_inserted: 0, payments_already_present: 0, pdfs_written: 1,
};

test("an import is planned, refused without loss, then applied once", async () => {
  await onSettings({ inspect_import: report }, async (tab) => {
    await tab.evaluate(() => {
      window.__fake.queueDialogAnswer("open", "/home/a/backup.cvpack");
      window.__fake.fail("apply_import", "the pack changed since it was read");
    });
    await tab.click(".import-block button");
    await tab.waitForSelector(".import-plan");
    assert.deepEqual(await tab.evaluate(() => window.__fake.dialogCalls[0].options),
      { multiple: false, filters: [{ name: "Quorvane backup", extensions: ["cvsetup", "cvpack"] }] });
    const plan = await text(tab, ".import-plan");
    assert.equal(await text(tab, ".import-plan .import-file"), "File: backup.cvpack", "the plan names its file");
    assert.match(plan, /Will be replaced, as they were changed later in this fileProfile: Acme, changed in this file on 2025-02-20, here on 2025-01-10/);
    assert.match(plan, /D2 will be imported read-only as a duplicate/);
    assert.match(plan, /Will be kept, as they were changed here as late or laterCatalog line: Consulting hour, changed here on 2026-03-14, in this file on 2025-02-01/);
    assert.match(plan, /Types: 0 new, 0 replaced, 1 unchanged/);
    assert.match(plan, /Documents: 1 new, 0 already present, 1 updated from a later copy, 1 duplicate/);
    assert.match(plan, /Updated from a later copyINV-0003: Draft here, Issued in this file/);
    assert.match(plan, /Schedules keptInvoice: the schedule in this file \(next run 2026-01-01\) is older than the one here \(next run 2026-06-01\); the one here is kept/);
    if (process.env.QV_SCREENSHOTS) {
      await tab.evaluate(() => [...document.querySelectorAll(".import-plan h5")].find((h) => h.textContent === "Schedules kept").scrollIntoView());
      await tab.screenshot({ path: `${process.env.QV_SCREENSHOTS}/import-plan.png` });
    }
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".numbering-choice label")].map((l) => l.textContent)), [
      "Keep this device's numbering: next is INV-0012", "Continue after the highest on either side: next is INV-0040",
      "Keep this device's numbering: next is R-123", "Continue after the highest on either side: next is R-130",
    ]);
    assert.equal(await tab.evaluate(() => document.querySelectorAll(".numbering-profile").length), 2);
    await tab.check('input[name="numbering-T2"][value="after_max"]');
    await tab.click(".import-plan button.primary");
    await tab.waitForFunction(() => /Could not import/.test(document.querySelector(".import-note").textContent));
    assert.equal(await tab.evaluate(() => document.querySelector(".import-plan button.primary").disabled), false);
    assert.equal(await tab.evaluate(() => document.querySelector('input[name="numbering-T1"]').disabled), false);
    assert.deepEqual(await calls(tab, "apply_import"), [{ path: "/home/a/backup.cvpack", resolutions: { T1: "device", T2: "after_max" } }]);

    await tab.evaluate((s) => window.__fake.answer("apply_import", s), summary);
    await tab.click(".import-plan button.primary");
    await tab.waitForFunction(() => document.querySelector(".import-plan button.primary").textContent === "Applied");
    assert.equal(await tab.evaluate(() => document.querySelector(".import-plan button.primary").disabled), true);
    assert.equal(await tab.evaluate(() => document.querySelector('input[name="numbering-T2"]').disabled), true);
    assert.match(await text(tab, ".import-note"), /^Imported. Added: 1 party and 1 document. Replaced: 1 profile and 2 document types. Updated from a later copy: 1 document. Kept as they are newer here: 1 catalog line. /);
    assert.ok((await tab.evaluate(() => window.__fake.callsOf("list_profiles").length)) >= 2, "profiles read again");
  });
});

test("a pack changed since its plan was drawn is looked at again before it can be applied", async () => {
  await onSettings({ inspect_import: report }, async (tab) => {
    await tab.evaluate(() => {
      window.__fake.queueDialogAnswer("open", "/home/a/backup.cvpack");
      window.__fake.fail("apply_import", "refused: this file changed since you looked at it: look at it again", "PackChanged",
        { path: "/home/a/backup.cvpack" });
    });
    await tab.click(".import-block button");
    await tab.waitForSelector(".import-plan");
    await tab.click(".import-plan button.primary");
    await tab.waitForFunction(() => document.querySelector(".import-plan button.primary")?.textContent === "Look at it again");
    assert.equal(await text(tab, ".import-note"),
      "This file changed since you looked at it, so the plan above may not be what it holds. Look at it again before you import it.");
    assert.equal(await tab.evaluate(() => document.activeElement?.textContent), "Look at it again");
    assert.equal(await tab.evaluate(() => document.querySelector('input[name="numbering-T1"]').disabled), true,
      "the stale plan's choices stay held");
    if (process.env.QV_SCREENSHOTS) await tab.screenshot({ path: `${process.env.QV_SCREENSHOTS}/import-plan-changed.png` });

    await tab.evaluate((s) => window.__fake.answer("apply_import", s), summary);
    await tab.click(".import-plan button.primary");
    await tab.waitForFunction(() => document.querySelector(".import-plan button.primary")?.textContent === "Apply");
    assert.deepEqual(await calls(tab, "inspect_import"), [{ path: "/home/a/backup.cvpack" }, { path: "/home/a/backup.cvpack" }]);
    assert.equal(await text(tab, ".import-note"), "");
    assert.equal(await tab.evaluate(() => document.querySelectorAll(".import-plan").length), 1);
    await tab.click(".import-plan button.primary");
    await tab.waitForFunction(() => document.querySelector(".import-plan button.primary").textContent === "Applied");
    assert.equal((await calls(tab, "apply_import")).length, 2);
  });
});

test("a pack that says it was made after now is read as made now, and its plan says so", async () => {
  for (const [shown, exportedAtReadAs] of [[1, undefined], [2, 1767225600]]) {
    await onSettings({ inspect_import: { ...report, exported_at_read_as: exportedAtReadAs } }, async (tab) => {
      await tab.evaluate(() => window.__fake.queueDialogAnswer("open", "/home/a/backup.cvpack"));
      await tab.click(".import-block button");
      await tab.waitForSelector(".import-plan");
      const lines = await tab.evaluate(() => [...document.querySelectorAll(".import-plan .import-file")].map((p) => p.textContent));
      assert.equal(lines.length, shown);
      if (shown === 2) {
        assert.equal(lines[1], "This file says it was made later than now (the other device's clock runs ahead): it is read as made now.");
      }
    });
  }
});

test("a pack opened with the program shows its plan on the settings screen", async () => {
  const page = await harness.newPage({
    setup: { answer: { security_state: noPin, inspect_import: report, opened_files: [{ kind: "restore", path: "C:\\Backups\\books.cvpack" }] } },
  });
  try {
    await page.tab.waitForSelector(".import-plan");
    assert.equal(await page.tab.evaluate(() => location.hash), "#/settings");
    assert.equal(await text(page.tab, ".import-note"),
      "Opened books.cvpack. Below is what restoring it would change; nothing changes until you click Apply.");
    assert.deepEqual(await calls(page.tab, "inspect_import"), [{ path: "C:\\Backups\\books.cvpack" }]);
  } finally {
    await page.context.close();
  }
  const failing = await harness.newPage({
    setup: { answer: { security_state: noPin, opened_files: [{ kind: "restore", path: "/tmp/bad.cvpack" }] }, fail: { inspect_import: "not a Quorvane pack" } },
  });
  try {
    await failing.tab.waitForFunction(() => /Could not read/.test(document.querySelector(".import-note")?.textContent ?? ""));
    assert.equal(await text(failing.tab, ".import-note"), "Could not read this file: not a Quorvane pack");
    assert.equal(await failing.tab.$(".import-plan"), null);
  } finally {
    await failing.context.close();
  }
});

test("the card's update redraws only what changed, and its one listener answers the controls drawn again", async () => {
  const page = await harness.newPage({ setup: { answer: { security_state: noPin, list_profiles: profiles, clear_pin: null } } });
  const { tab } = page;
  try {
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    const seen = await tab.evaluate(async ([other, pinned]) => {
      const box = document.createElement("div");
      document.getElementById("content").append(box);
      const card = window.__page.settings.settingsCard({ activeProfileId: null });
      await card.mount(box);
      const picker = () => box.querySelector("[data-setting=profile]");
      const select = picker();
      select.focus();
      card.update({ activeId: other });
      const kept = [picker() === select, document.activeElement === select, box.querySelector("[data-action=openDocs]").disabled];
      card.update({ closeValue: "tray", security: pinned });
      card.update({ closeValue: "tray" });
      const buttons = [...box.querySelectorAll(".pin-control button")].map((b) => b.textContent);
      box.querySelector("[data-action=clearPin]").click();
      await window.__fake.idle();
      return { kept, close: box.querySelector("[data-setting=close]").value, buttons, cleared: window.__fake.callsOf("clear_pin").length };
    }, [otherId, { ...noPin, has_pin: true }]);
    assert.deepEqual(seen, { kept: [true, true, false], close: "tray", buttons: ["Change PIN", "Clear PIN"], cleared: 1 });
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
});
