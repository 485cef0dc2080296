// The home screen, the profile editor with its signers, the parties and
// the line catalogue in chromium with the fake bridge.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";
import { openRowList } from "../../home-rows.js";
import { idle } from "../../harness/time.js";

const pid = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const ready = { first_run: false, active_profile_id: pid, locked: false };
const plain = (text) => text.replace(/[\u2066-\u2069]/g, "");

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function withPage(setup, body) {
  const page = await harness.newPage({ setup: { fixtures: ["home"], ...setup } });
  try {
    await page.tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await body(page.tab);
    assert.deepEqual(await page.tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

const go = async (tab, hash, selector) => {
  await tab.evaluate((h) => { location.hash = h; }, hash);
  await tab.waitForSelector(selector);
};
const texts = (tab, selector) => tab.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), selector);
const toasts = (tab) => texts(tab, ".toast").then((list) => list.map(plain));
const callsOf = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).map((c) => c.args), name);
const steer = (tab, fn, ...args) => tab.evaluate(([f, a]) => window.__fake[f](...a), [fn, args]);

const summary = ({ open = [], ...over } = {}) => ({ currencies: [], recurring_ready: [], last_export_days: null, ...over, open: openRowList(open) });
const draft = (id, party, lines) => ({ id, profile_id: pid, status: "draft", party: { name: party }, issue_date: "2026-03-01", lines, currency: "EUR" });

test("home without a profile offers the Get-started card", async () => {
  await withPage({ answer: { app_bootstrap: { ...ready, active_profile_id: null } } }, async (tab) => {
    await tab.waitForSelector("section.home .get-started-card");
    assert.deepEqual(await texts(tab, "section.home > p.note"), ['No active profile yet. Create one under "Profiles".']);
    assert.equal((await texts(tab, ".get-started-card li")).length, 3);
    assert.deepEqual(await callsOf(tab, "home_overview"), []);
    await tab.click(".get-started-card button.primary");
    await tab.waitForFunction(() => location.hash === "#/profile");
  });
});

test("home: tiles, the export reminder from 14 days, the open table and the start panel", async () => {
  const currencies = [
    { code: "EUR", receivable_minor: 123456, overdue_minor: -100, paid_this_month_minor: 0 },
    { code: "XTS", receivable_minor: 5, overdue_minor: 0, paid_this_month_minor: 1500 },
    { code: "GBP", receivable_minor: -20000, overdue_minor: 0, paid_this_month_minor: 0 },
  ];
  const open = [{ id: "D1", number_text: "INV-9", party_name: "Bolt", due_date: "2026-01-10", currency: "EUR" },
    { id: "D2", number_text: null, party_name: "Cafe", due_date: null, currency: "EUR" }];
  await withPage({ answer: { home_overview: summary({ currencies, open, last_export_days: 14 }), currency_digits: null } }, async (tab) => {
    await tab.waitForSelector(".home-tiles .home-tile");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".home-tile")].map((t) => t.className)), [
      "card home-tile home-tile-overdue", "card home-tile", "card home-tile",
    ]);
    assert.deepEqual((await texts(tab, ".home-tile p")).map(plain), [
      "Outstanding: EUR 1,234.56", "Overdue: -EUR 1.00", "Paid this month: EUR 0.00",
      "Outstanding: XTS 0.05", "Overdue: XTS 0.00", "Paid this month: XTS 15.00",
      "In credit: GBP 200.00", "Overdue: GBP 0.00", "Paid this month: GBP 0.00",
    ]);
    assert.deepEqual((await callsOf(tab, "currency_digits")).map((a) => a.code), ["EUR", "XTS", "GBP"]);
    assert.deepEqual(await texts(tab, ".export-nudge"), ["Last export 14 days ago."]);
    assert.deepEqual(await texts(tab, "section.home .data-table tbody td"), ["INV-9", "Bolt", "2026-01-10", "(draft)", "Cafe", "—"]);
    await tab.click("section.home .data-table tbody tr:nth-child(2) td:nth-child(2)");
    await tab.waitForFunction((p) => location.hash === `#/document/D2/${p}`, pid);
  });
  await withPage({ answer: { home_overview: summary({ last_export_days: 13 }), list_types: [] } }, async (tab) => {
    await tab.waitForSelector("section.home .home-start");
    assert.equal(await tab.$(".export-nudge"), null);
    assert.equal(await tab.evaluate(() => document.querySelector(".home-tiles").children.length), 0);
    assert.deepEqual(await texts(tab, "section.home .card > p.note"), ["Nothing open."]);
    await tab.click(".home-start button.primary");
    await tab.waitForFunction((p) => location.hash === `#/document/new/${p}`, pid);
  });
  const types = [{ id: "T-letter", name: "Letter", purpose: "other" }, { id: "T-inv", name: "Invoice", purpose: "sales" }];
  await withPage({ answer: { list_types: types } }, async (tab) => {
    // The document screen gives a new draft its id in place, so the
    // address the button asked for is read from the hash change it made.
    await tab.evaluate(() => {
      window.__hashes = [];
      addEventListener("hashchange", (event) => window.__hashes.push(new URL(event.newURL).hash));
    });
    await tab.click(".home-start button.primary");
    await tab.waitForFunction(() => window.__hashes.length > 0);
    assert.equal(await tab.evaluate(() => window.__hashes[0]), `#/document/new/${pid}/T-inv`);
    assert.deepEqual((await callsOf(tab, "list_types"))[0], { profileId: pid, includeArchived: false });
  });
  await withPage({ fail: { list_types: "database locked" } }, async (tab) => {
    await tab.click(".home-start button.primary");
    await tab.waitForSelector(".toast-error");
    assert.deepEqual(await toasts(tab), ["Could not start an invoice: database locked Check the profile under Profiles."]);
  });
});

test("the recurring banner: Issue only when issuable, one confirmation at a time, both toast forms", async () => {
  const drafts = [draft("R1", "Bolt", [{}]), draft("R2", "  ", [{}]), draft("R3", "Cafe", []), draft("R4", "Dune", [{}])];
  const issued = (path, folder_warning) => ({ document: {}, pdf_path: path, warnings: [], ...(folder_warning ? { folder_warning } : {}) });
  await withPage({ answer: { home_overview: summary({ recurring_ready: drafts }), issue_document: issued("C:\\INV-1.pdf") } }, async (tab) => {
    await tab.waitForSelector(".recurring-banner");
    assert.equal(await tab.textContent(".recurring-banner .card-title"), "4 recurring drafts ready");
    const rows = await tab.evaluate(() => [...document.querySelectorAll(".recurring-banner-list li")].map((li) =>
      [li.querySelector(".recurring-banner-label").textContent, [...li.querySelectorAll(":scope > button")].map((b) => b.textContent)]));
    assert.deepEqual(rows.map(([label, buttons]) => [plain(label), buttons]), [
      ["Bolt, created 2026-03-01", ["Open", "Issue"]],
      ["(no party set), created 2026-03-01", ["Open"]],
      ["Cafe, created 2026-03-01", ["Open"]],
      ["Dune, created 2026-03-01", ["Open", "Issue"]],
    ]);
    const shown = () => tab.evaluate(() => [...document.querySelectorAll(".recurring-banner-list li > div")].map((d) => !d.hidden));
    await tab.click(".recurring-banner-list li:nth-child(1) button:has-text('Issue')");
    await idle(tab);
    assert.deepEqual(await shown(), [true, false]);
    await tab.click(".recurring-banner-list li:nth-child(4) button:has-text('Issue')");
    await idle(tab);
    assert.deepEqual(await shown(), [false, true]);
    assert.equal(await tab.$(".recurring-banner-list .confirm-details"), null);
    assert.equal(await tab.textContent(".recurring-banner-list li:nth-child(4) .confirm-row p"),
      "Issue this document? Its PDF becomes the permanent record and cannot be edited afterward.");
    await steer(tab, "answer", "home_overview", summary());
    await tab.click(".recurring-banner-list li:nth-child(4) button:has-text('Issue now')");
    await tab.waitForFunction(() => !document.querySelector(".recurring-banner"));
    assert.deepEqual(await callsOf(tab, "issue_document"), [{ id: "R4" }]);
    assert.deepEqual(await toasts(tab), ["Draft issued. The PDF is saved."]);
  });
  // A draft whose lines come to nothing says so before it takes a number.
  const free = { ...draft("R5", "Eden", [{}]), doc_type_id: "T-inv", purpose: "sales" };
  const checked = { svg_pages: [], page_count: 1, warnings: [{ code: "zero_total" }], page_w_pt: 0, page_h_pt: 0, block_rects: [] };
  await withPage({ answer: { home_overview: summary({ recurring_ready: [free] }), render_preview: checked } }, async (tab) => {
    await tab.click(".recurring-banner-list button:has-text('Issue')");
    await tab.waitForSelector(".recurring-banner-list .confirm-details");
    assert.deepEqual(await texts(tab, ".recurring-banner-list .confirm-details li"), ["the total is zero"]);
    assert.deepEqual(await callsOf(tab, "render_preview"), [{ typeId: "T-inv", documentId: "R5", layoutOverride: null, pages: "first" }]);
  });
  await withPage({ answer: { home_overview: summary({ recurring_ready: drafts.slice(0, 1) }),
    issue_document: issued("/home/a/Documents/Shop (1a2b3c4d)/INV-2.pdf", "The folder is almost full.") } }, async (tab) => {
    await tab.click(".recurring-banner-list button:has-text('Issue')");
    await tab.click(".recurring-banner-list button:has-text('Issue now')");
    await tab.waitForSelector(".home-note.status-info");
    assert.deepEqual(await toasts(tab), ['Draft issued. The PDF is in the "Shop (1a2b3c4d)" folder.']);
    assert.equal(await tab.textContent(".home-note"), "The folder is almost full.");
  });
  await withPage({ answer: { home_overview: summary({ recurring_ready: drafts.slice(0, 1) }) }, fail: { issue_document: { error: "refused: not a draft", kind: "NotDraft" } } }, async (tab) => {
    await tab.click(".recurring-banner-list button:has-text('Issue')");
    await tab.click(".recurring-banner-list button:has-text('Issue now')");
    await tab.waitForSelector(".home-note.status-error");
    assert.equal(await tab.textContent(".home-note"), "Could not issue this draft: refused: not a draft");
    assert.deepEqual(await toasts(tab), ["Could not issue this draft: refused: not a draft Open the draft to check it, then try again."]);
    assert.equal(await tab.$$eval(".recurring-banner-list li", (items) => items.length), 1);
  });
  await withPage({ answer: { home_overview: summary({ recurring_ready: drafts.slice(0, 1) }), issue_document: issued("/d/Shop/INV-3.pdf") }, delay: { issue_document: "hold" } }, async (tab) => {
    await tab.click(".recurring-banner-list button:has-text('Issue')");
    await tab.click(".recurring-banner-list button:has-text('Issue now')");
    await tab.evaluate(() => { location.hash = "#/check"; });
    await tab.waitForFunction(() => !document.querySelector("#view section.home"));
    await steer(tab, "release", "issue_document");
    await tab.waitForSelector(".toast");
    await idle(tab);
    assert.equal(await tab.$("#view section.home"), null, "a screen opened meanwhile stays");
    assert.equal((await callsOf(tab, "home_overview")).length, 1);
  });
});

test("home with many open documents draws its first page, then asks for the next as it is scrolled to", async () => {
  const open = Array.from({ length: 150 }, (_, i) => ({
    id: `D${i}`, number_text: i === 3 ? null : `INV-${i}`, party_name: i === 5 ? "" : `Party ${i % 7}`,
    due_date: i === 149 ? null : `2026-02-${String((i % 28) + 1).padStart(2, "0")}`, currency: "EUR",
  }));
  const pages = (tab) => tab.evaluate(() => window.__fake.callsOf("home_open_page").map((c) => [c.args.after, c.args.limit]));
  await withPage({ answer: { home_overview: summary({ open }), currency_digits: 2 } }, async (tab) => {
    const cells = (row) => texts(tab, `section.home tbody tr:nth-child(${row}) td`);
    await tab.waitForSelector("section.home .data-table tbody tr");
    assert.equal(await tab.$$eval("section.home tbody tr", (rows) => rows.length), 100);
    // The table stands for the whole list: its row count and each row's place.
    assert.equal(await tab.getAttribute("section.home .data-table", "aria-rowcount"), "151");
    assert.equal(await tab.getAttribute("section.home tbody tr:nth-child(100)", "aria-rowindex"), "101");
    assert.deepEqual([await cells(1), await cells(4), await cells(6)],
      [["INV-0", "Party 0", "2026-02-01"], ["(draft)", "Party 3", "2026-02-04"], ["INV-5", "", "2026-02-06"]]);
    // The figures are asked once, without rows; the open list a page at a time.
    assert.deepEqual((await callsOf(tab, "home_overview")).map((a) => a.limit), [0]);
    assert.deepEqual(await pages(tab), [[null, 100]]);
    await tab.evaluate(() => document.querySelector("section.home tbody tr:last-child").scrollIntoView());
    await tab.waitForFunction(() => document.querySelectorAll("section.home tbody tr").length === 150);
    assert.deepEqual(await pages(tab), [[null, 100], ["D99", 100]]);
    assert.deepEqual(await cells(150), ["INV-149", "Party 2", "—"]);
    await tab.click("section.home tbody tr:nth-child(150) td:nth-child(2)");
    await tab.waitForFunction((p) => location.hash === `#/document/D149/${p}`, pid);
  });
  // A list within one page is asked for once and needs no row count.
  await withPage({ answer: { home_overview: summary({ open: open.slice(0, 2) }) } }, async (tab) => {
    await tab.waitForSelector("section.home .data-table tbody tr");
    assert.deepEqual(await pages(tab), [[null, 100]]);
    assert.equal(await tab.getAttribute("section.home .data-table", "aria-rowcount"), null);
  });
  // A first page that fails fails the screen, as failed figures do.
  await withPage({ answer: { home_overview: summary({ open }) } }, async (tab) => {
    await steer(tab, "fail", "home_open_page", "sqlite error: disk I/O error");
    await go(tab, "#/check", "section.check-document");
    await tab.evaluate(() => { location.hash = "#/"; });
    await tab.waitForFunction(() => document.querySelector("#view .error")?.textContent.includes("disk I/O error"));
  });
});

const parseAnswer = (rate) => ({ lines: [{ qty: 0, unit_price: 0, tax_rate: rate }], errors: [] });

test("a new profile: names required with focus, then marks and signers appear on the same route", async () => {
  await withPage({ answer: { parse_line_amounts: parseAnswer(0), save_profile: null, list_signers: [], import_image: { asset_id: "A", w: 300, h: 120, bytes: 1536, mime: "image/png" } } }, async (tab) => {
    await go(tab, "#/profile", "form.profile-form");
    assert.equal(await tab.textContent("form.profile-form h2"), "New profile");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll("form.profile-form > .card .card-title")].map((h) => h.textContent)),
      ["Identity", "Marks", "Signers", "Address", "Contact", "Tax", "Defaults"]);
    assert.equal(await tab.evaluate(() => document.querySelector(".marks-row").hidden), true);
    assert.equal(await tab.evaluate(() => document.querySelector(".signers-list").hidden), true);
    const selects = await tab.evaluate(() => [...document.querySelectorAll("form.profile-form select")].map((s) => [s.value, [...s.options].map((o) => o.value)]));
    assert.deepEqual(selects, [
      ["true", ["true", "false"]], ["false", ["false", "true"]], ["A4", ["A4", "Letter"]],
      ["comma_thousands_period_decimal", ["comma_thousands_period_decimal", "period_thousands_comma_decimal", "space_thousands_comma_decimal"]],
      ["ymd", ["ymd", "dmy", "mdy", "d_month_yyyy"]],
    ]);
    const box = (label) => `form.profile-form label.field:has(> span:text-is("${label}")) > :is(input, select, textarea)`;
    await tab.fill(box("Display name"), "Acme");
    await tab.fill(box("Currency (ISO 4217)"), " eur ");
    await tab.fill(box("Due-in days"), "30.5");
    await tab.click(".form-actions button.primary");
    await tab.waitForSelector(".form-actions-status.status-error");
    assert.equal(await tab.evaluate(() => document.activeElement.closest("label").firstChild.textContent), "Legal name");
    assert.equal(await tab.getAttribute(box("Legal name"), "aria-invalid"), "true");
    assert.deepEqual(await callsOf(tab, "save_profile"), []);
    await tab.fill(box("Legal name"), "Acme Ltd");
    await tab.click(".form-actions button.primary");
    await tab.waitForFunction(() => !document.querySelector(".marks-row").hidden);
    const [sent] = await callsOf(tab, "save_profile");
    assert.equal(sent.profile.currency, "EUR");
    assert.equal(sent.profile.due_in_days, 30);
    assert.equal("default_tax_rate" in sent.profile, false);
    assert.deepEqual(await callsOf(tab, "parse_line_amounts"), [
      { currency: "EUR", lines: [{ qty: "", unit_price: "", tax_rate: "" }] },
      { currency: "EUR", lines: [{ qty: "", unit_price: "", tax_rate: "" }] },
    ]);
    assert.equal(await tab.evaluate(() => location.hash), "#/profile");
    assert.equal(await tab.textContent("form.profile-form h2"), "Acme", "a saved profile is called by its name");
    await tab.waitForSelector(".signers-list:not([hidden])", { state: "attached" });
    assert.deepEqual(await callsOf(tab, "list_signers"), [{ profileId: sent.profile.id }]);
    assert.equal(await tab.textContent(".signers-note"), "No signers yet. Add one to print a name and signature on your documents.");
    assert.equal(await tab.evaluate(() => document.querySelector(".mark-picker button").disabled), false);

    await steer(tab, "queueDialogAnswer", "open", "/pics/logo.png");
    await tab.click(".mark-picker:first-child button");
    await tab.waitForFunction(() => document.querySelector(".mark-picker .mark-status").textContent !== "");
    assert.equal(await tab.textContent(".mark-picker .mark-status"), "300x120, 2 KB");
    assert.deepEqual(await callsOf(tab, "import_image"), [{ profileId: sent.profile.id, kind: "logo", path: "/pics/logo.png", whiteTransparent: false }]);
    assert.deepEqual(await tab.evaluate(() => window.__fake.dialogCalls.map((c) => c.options)), [
      { multiple: false, filters: [{ name: "Image", extensions: ["png", "jpg", "jpeg"] }] },
    ]);
    assert.ok((await toasts(tab)).includes("Logo added. It prints on your documents from now on."));
  });
});

test("the profile editor shows the stored logo and stamp as pictures with their true size", async () => {
  const dot = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const profile = { id: pid, display_name: "Acme", legal_name: "Acme Ltd", is_company: true, address: {}, currency: "EUR", due_in_days: 14, paper_size: "A4", number_style: "comma_thousands_period_decimal", date_style: "ymd" };
  const logo = { kind: "logo", asset_id: "L1", w: 280, h: 104, bytes: 3100, mime: "image/png", thumbnail: dot };
  const stamp = { kind: "stamp", asset_id: "S1", w: 400, h: 400, bytes: 412, mime: "image/png", thumbnail: dot };
  const answer = { get_profile: profile, list_signers: [], profile_marks: [logo], import_image: { asset_id: "S1", w: 400, h: 400, bytes: 412, mime: "image/png" } };
  await withPage({ answer }, async (tab) => {
    await go(tab, `#/profile/${pid}`, ".mark-picker");
    await tab.waitForSelector(".mark-picker:first-child img.mark-thumb:not([hidden])");
    const pickers = () => tab.evaluate(() => [...document.querySelectorAll(".mark-picker")].map((p) => {
      const img = p.querySelector("img");
      return [img.hidden ? null : img.alt, img.hidden ? null : img.naturalWidth, p.querySelector(".mark-status").textContent];
    }));
    assert.deepEqual(await pickers(), [["Logo of Acme", 1, "280x104, 3 KB"], [null, null, ""]]);
    assert.deepEqual(await callsOf(tab, "profile_marks"), [{ profileId: pid }]);

    await tab.evaluate((marks) => window.__fake.answer("profile_marks", marks), [logo, stamp]);
    await steer(tab, "queueDialogAnswer", "open", "/pics/stamp.png");
    await tab.click(".mark-picker:nth-child(2) button");
    await tab.waitForSelector(".mark-picker:nth-child(2) img.mark-thumb:not([hidden])");
    assert.deepEqual(await pickers(), [["Logo of Acme", 1, "280x104, 3 KB"], ["Stamp of Acme", 1, "400x400, 1 KB"]]);
  });
});

test("signers: edits do not dirty the profile, save only on a change, add, make default, remove", async () => {
  const signers = [{ id: "S1", profile_id: pid, name: "Ana", sort_order: 0, asset_id: "A1" }, { id: "S2", profile_id: pid, name: "Ben", title: "CFO", sort_order: 1 }];
  const profile = { id: pid, display_name: "Acme", legal_name: "Acme Ltd", is_company: true, address: {}, currency: "EUR", due_in_days: 14, paper_size: "A4", number_style: "comma_thousands_period_decimal", date_style: "ymd", default_tax_rate: 5000 };
  await withPage({ answer: { get_profile: profile, format_line_amounts: [{ qty: "0", unit_price: "0", tax_rate: "5", discount: null }], list_signers: signers, save_signer: null, make_default_signer: null, delete_signer: null } }, async (tab) => {
    await go(tab, `#/profile/${pid}`, ".signer-row");
    assert.equal(await tab.inputValue('label.field:has(> span:text-is("Default tax rate (%)")) input'), "5");
    assert.deepEqual(await texts(tab, ".signer-heading"), ["Ana (default)", "Ben, CFO"]);
    assert.deepEqual(await texts(tab, ".signer-row .mark-status:not(:last-child)"), ["Signature image added.", "No signature image yet."]);
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".signer-row")].map((r) => [...r.querySelectorAll("button")].map((b) => b.textContent))), [
      ["Choose signature…", "Remove signer"], ["Choose signature…", "Make default", "Remove signer"],
    ]);
    const ben = '.signer-row[data-signer="S2"]';
    await tab.fill(`${ben} input >> nth=0`, "Ben Oak");
    assert.equal(await tab.evaluate(() => document.querySelector(".form-actions button.primary").disabled), true);
    await tab.click("form.profile-form h2");
    await tab.waitForFunction(() => document.querySelector('.signer-row[data-signer="S2"] .signer-heading').textContent === "Ben Oak, CFO");
    assert.deepEqual(await callsOf(tab, "save_signer"), [{ signer: { ...signers[1], name: "Ben Oak" } }]);
    assert.equal(await tab.getAttribute(`${ben} input >> nth=0`, "aria-label"), "Name of Ben Oak, CFO");
    assert.equal(await tab.evaluate(() => document.querySelector(".form-actions button.primary").disabled), true);
    await tab.focus(`${ben} input >> nth=1`);
    await tab.click("form.profile-form h2");
    assert.equal((await callsOf(tab, "save_signer")).length, 1, "an unchanged box saves nothing");

    await tab.click(`${ben} button:has-text('Make default')`);
    await tab.waitForFunction(() => window.__fake.callsOf("list_signers").length === 2);
    assert.deepEqual(await callsOf(tab, "make_default_signer"), [{ signerId: "S2" }]);

    await tab.click(`${ben} button:has-text('Remove signer')`);
    assert.equal(await tab.textContent(`${ben} .confirm-row p`), "Remove Ben, CFO? Drafts that chose this signer switch to the default. Issued documents keep their signer.");
    await tab.click(`${ben} .confirm-row button.primary`);
    await tab.waitForFunction(() => window.__fake.callsOf("list_signers").length === 3);
    assert.deepEqual(await callsOf(tab, "delete_signer"), [{ signerId: "S2" }]);

    await tab.evaluate(() => { window.__fake.calls.length = 0; });
    await steer(tab, "delay", "list_signers", "hold");
    await tab.click(".signers-list + .button-row button");
    await tab.waitForFunction(() => window.__fake.callsOf("list_signers").length === 1);
    const [added] = await callsOf(tab, "save_signer");
    assert.deepEqual({ ...added.signer, id: "" }, { id: "", profile_id: pid, name: "", sort_order: 0 });
    await steer(tab, "answer", "list_signers", [...signers, { ...added.signer, sort_order: 2 }]);
    await steer(tab, "release", "list_signers");
    await tab.waitForFunction((id) => document.activeElement?.closest(".signer-row")?.dataset.signer === id, added.signer.id);
    assert.equal(await tab.textContent(".signer-row:last-child .signer-heading"), "Unnamed signer");
    await tab.click("form.profile-form h2");
    assert.equal((await callsOf(tab, "save_signer")).length, 1, "leaving the new name box unchanged saves nothing");

    await tab.fill('label.field:has(> span:text-is("City")) input', "Lyon");
    await tab.click('.sidebar-item[data-section="home"]');
    await tab.waitForSelector(".modal");
    assert.equal(await tab.textContent(".modal-title"), (await tab.evaluate(() => window.__page.text.translate("leave.text", { thing: "this profile" }))));
  });
});

test("parties: archive, show archived, the statement saved even when the reveal fails, the new row highlighted", async () => {
  const bolt = { id: "P1", profile_id: pid, name: "Bolt", address: {}, email: "b@x.io", archived: false };
  const cafe = { id: "P2", profile_id: pid, name: "Cafe", address: {}, archived: true };
  await withPage({ answer: { search_parties: [bolt], archive_party: null, party_statement_pdf: "/docs/Acme/Statement Bolt.pdf", save_party: null }, fail: { reveal_pdf: "no file manager" } }, async (tab) => {
    await go(tab, `#/parties/${pid}`, ".party-table .data-table");
    assert.equal(await tab.textContent("#view h2"), "Parties: Acme");
    await steer(tab, "answer", "search_parties", []);
    await tab.click(".party-table button:has-text('Archive')");
    await tab.waitForFunction(() => !document.querySelector(".party-table .data-table"));
    assert.deepEqual(await callsOf(tab, "archive_party"), [{ id: "P1", archived: true }]);
    assert.deepEqual(await toasts(tab), ["Bolt archived. Tick Show archived to see it."]);
    await steer(tab, "answer", "search_parties", [{ ...bolt, archived: true }, cafe]);
    await tab.check(".party-toolbar input[type=checkbox]");
    await tab.waitForSelector(".party-table tr.archived");
    assert.deepEqual(await texts(tab, ".party-table tbody td:first-child"), ["Bolt (archived)", "Cafe (archived)"]);
    assert.deepEqual((await callsOf(tab, "search_parties")).at(-1), { profileId: pid, query: "", includeArchived: true });
    assert.equal(await tab.textContent(".party-table tbody tr:first-child .table-actions button:last-child"), "Unarchive");

    await tab.click(".party-table tbody tr:first-child button:has-text('Statement PDF')");
    await tab.waitForSelector(".statement-status.status-ok");
    assert.equal(plain(await tab.textContent(".statement-status")), "Statement for Bolt saved to: /docs/Acme/Statement Bolt.pdf");
    assert.deepEqual(await callsOf(tab, "reveal_pdf"), [{ path: "/docs/Acme/Statement Bolt.pdf" }]);

    await tab.click(".party-toolbar button:has-text('New party')");
    await tab.waitForSelector("form.party-form");
    await tab.fill('form.party-form label.field:has(> span:text-is("Name")) input', " Dune ");
    await tab.fill('form.party-form label.field:has(> span:text-is("Default currency")) input', "usd");
    await tab.fill('form.party-form label.field:has(> span:text-is("Due terms (days)")) input', "0");
    await steer(tab, "delay", "search_parties", "hold");
    await tab.click("form.party-form .form-actions button.primary");
    await tab.waitForFunction(() => window.__fake.callsOf("save_party").length === 1);
    const [sent] = await callsOf(tab, "save_party");
    assert.equal(sent.party.name, "Dune");
    assert.equal(sent.party.default_currency, "USD");
    assert.equal(sent.party.default_due_terms, 0);
    await steer(tab, "answer", "search_parties", [bolt, sent.party]);
    await steer(tab, "release", "search_parties");
    await tab.waitForFunction(() => !document.querySelector("form.party-form"));
    await tab.waitForSelector(".party-table tr.just-saved");
    assert.deepEqual(await texts(tab, ".party-table tr.just-saved td:first-child"), ["Dune"]);
    assert.equal(await tab.textContent(".screen-status"), "Saved.");
  });
});

test("parties: only the latest search draws", async () => {
  await withPage({ answer: { search_parties: [] } }, async (tab) => {
    await go(tab, `#/parties/${pid}`, ".party-toolbar");
    await steer(tab, "delay", "search_parties", "hold");
    await steer(tab, "answer", "search_parties", [{ id: "OLD", profile_id: pid, name: "Old answer", address: {}, archived: false }]);
    await tab.fill(".party-toolbar input[type=search]", "o");
    await tab.waitForFunction(() => window.__fake.callsOf("search_parties").length === 2);
    await steer(tab, "reset", "search_parties");
    await steer(tab, "answer", "search_parties", []);
    await tab.fill(".party-toolbar input[type=search]", "zz");
    await tab.waitForSelector(".guide.status-info");
    await steer(tab, "release", "search_parties");
    await idle(tab);
    assert.equal(await tab.$(".party-table .data-table"), null);
    assert.equal(await tab.textContent(".guide"), 'No saved party matches "zz" in Acme. Saved parties belong to one profile.');
  });
});

test("parties: a long list draws its first rows, the rest as they are scrolled or tabbed to, and a search or a save shows a party not drawn yet", async () => {
  const party = (i) => ({ id: `P${i}`, profile_id: pid, name: `Party ${String(i).padStart(3, "0")}`, address: {}, archived: i % 7 === 0 });
  const many = Array.from({ length: 300 }, (_, i) => party(i));
  const rows = ".party-table tbody tr";
  await withPage({ answer: { search_parties: many, save_party: null } }, async (tab) => {
    await go(tab, `#/parties/${pid}`, ".party-table .data-table");
    // Two frames, so that rows in view would already have asked for more.
    await tab.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.equal(await tab.$$eval(rows, (trs) => trs.length), 100);
    // A screen reader hears the whole list, not only the drawn rows.
    assert.equal(await tab.getAttribute(".party-table table", "aria-rowcount"), "301");
    assert.equal(await tab.getAttribute(`${rows}:nth-child(100)`, "aria-rowindex"), "101");
    await tab.$eval(`${rows}:nth-child(100)`, (tr) => tr.scrollIntoView());
    await tab.waitForFunction((s) => document.querySelectorAll(s).length === 300, rows);
    assert.deepEqual(await texts(tab, `${rows}:nth-child(n+299) td:first-child`), ["Party 298", "Party 299"]);

    // From the last drawn row, Tab goes on to the next party, its row
    // action buttons on the way.
    await tab.fill(".party-toolbar input[type=search]", "Party");
    await tab.waitForFunction((s) => document.querySelectorAll(s).length === 100, rows);
    await tab.focus(`${rows}:nth-child(100)`);
    for (let i = 0; i < 4; i += 1) await tab.keyboard.press("Tab");
    assert.equal(await tab.evaluate(() => document.activeElement.textContent.startsWith("Party 100")), true);
    assert.equal(await tab.evaluate(() => document.activeElement.matches(".party-table tbody tr:nth-child(101)")), true);
    await tab.keyboard.press("Enter");
    await tab.waitForSelector("form.party-form");
    assert.equal(await tab.inputValue('form.party-form label.field:has(> span:text-is("Name")) input'), "Party 100");

    // The back end finds a party far down the list; it is drawn at once.
    await steer(tab, "answer", "search_parties", [party(250)]);
    await tab.fill(".party-toolbar input[type=search]", " Party 250 ");
    await tab.waitForFunction((s) => document.querySelectorAll(s).length === 1, rows);
    assert.deepEqual((await callsOf(tab, "search_parties")).at(-1), { profileId: pid, query: "Party 250", includeArchived: false });
    assert.deepEqual(await texts(tab, `${rows} td:first-child`), ["Party 250"]);
    assert.equal(await tab.getAttribute(".party-table table", "aria-rowcount"), null);
    assert.equal(await tab.textContent(".guide"), "");

    // A new party that sorts far down is drawn highlighted after its save.
    await tab.click(".party-toolbar button:has-text('New party')");
    await tab.waitForSelector("form.party-form .card-title:text-is('New party')");
    await tab.fill('form.party-form label.field:has(> span:text-is("Name")) input', "Party 250 bis");
    await steer(tab, "delay", "search_parties", "hold");
    await tab.click("form.party-form .form-actions button.primary");
    await tab.waitForFunction(() => window.__fake.callsOf("save_party").length === 1);
    const [sent] = await callsOf(tab, "save_party");
    await steer(tab, "answer", "search_parties", [...many.slice(0, 251), sent.party, ...many.slice(251)]);
    await steer(tab, "release", "search_parties");
    await tab.waitForSelector(".party-table tr.just-saved");
    assert.deepEqual(await texts(tab, ".party-table tr.just-saved td:first-child"), ["Party 250 bis"]);
    assert.equal(await tab.getAttribute(".party-table tr.just-saved", "aria-rowindex"), "253");
  });
});

test("catalogue: in-page filter, price texts, rate 0 saved and blank left out, parse errors named", async () => {
  const lines = [{ id: "C1", profile_id: pid, description: "Hourly rate", unit: "hour", unit_price: 125000 }, { id: "C2", profile_id: pid, description: "Travel", unit_price: 0 }];
  await withPage({ answer: { list_catalog: lines, format_line_amounts: [{ qty: "0", unit_price: "12.50", tax_rate: "0", discount: null }, { qty: "0", unit_price: "0.00", tax_rate: "0", discount: null }], save_catalog_line: null, delete_catalog_line: null } }, async (tab) => {
    await go(tab, `#/catalog/${pid}`, ".catalog-table .data-table");
    assert.deepEqual(await texts(tab, ".catalog-table tbody td.num"), ["EUR 12.50", "EUR 0.00"]);
    assert.deepEqual(await callsOf(tab, "format_line_amounts"), [{ currency: "EUR", lines: [{ qty: 0, unit_price: 125000, tax_rate: 0 }, { qty: 0, unit_price: 0, tax_rate: 0 }] }]);
    await tab.fill(".party-toolbar input[type=search]", " OUR ");
    await tab.waitForFunction(() => document.querySelectorAll(".catalog-table tbody tr").length === 1);
    assert.deepEqual(await texts(tab, ".catalog-table tbody td:first-child"), ["Hourly rate"]);

    const save = async (price, rate, parsed) => {
      await steer(tab, "answer", "parse_line_amounts", parsed);
      await tab.click(".party-toolbar button:has-text('New catalog line')");
      await tab.waitForSelector("form.catalog-form");
      await tab.fill('form.catalog-form label.field:has(> span:text-is("Description")) input', "Design");
      await tab.fill('form.catalog-form label.field:has(> span:text-is("Unit price")) input', price);
      await tab.fill('form.catalog-form label.field:has(> span:text-is("Default tax %")) input', rate);
      await tab.click("form.catalog-form .form-actions button.primary");
    };
    await save("", "0", { lines: [{ qty: 0, unit_price: 0, tax_rate: 0 }], errors: [] });
    await tab.waitForFunction(() => !document.querySelector("form.catalog-form"));
    await save("5", " ", { lines: [{ qty: 0, unit_price: 50000, tax_rate: 0 }], errors: [] });
    await tab.waitForFunction(() => window.__fake.callsOf("save_catalog_line").length === 2);
    const saved = (await callsOf(tab, "save_catalog_line")).map((a) => a.line);
    assert.equal(saved[0].unit_price, 0);
    assert.equal(saved[0].default_tax_rate, 0);
    assert.equal(saved[1].unit_price, 50000);
    assert.equal("default_tax_rate" in saved[1], false);
    assert.deepEqual((await callsOf(tab, "parse_line_amounts"))[0], { currency: "EUR", lines: [{ qty: "", unit_price: "", tax_rate: "0" }] });

    await tab.waitForFunction(() => !document.querySelector("form.catalog-form"));
    await save("1.1234567", "", { lines: [], errors: [{ line: 0, field: "unit_price", message: "takes at most 6 decimal places" }] });
    await tab.waitForSelector("form.catalog-form .form-actions-status.status-error");
    assert.equal(await tab.textContent("form.catalog-form .form-actions-status"), "Could not save: Unit price takes at most 6 decimal places");
    assert.equal((await callsOf(tab, "save_catalog_line")).length, 2);

    await tab.click('.sidebar-item[data-section="home"]');
    await tab.click(".modal button:has-text('Discard')");
    await go(tab, `#/catalog/${pid}`, ".catalog-table .data-table");
    await tab.click(".catalog-table tbody tr:first-child button:has-text('Delete')");
    await tab.waitForFunction(() => window.__fake.callsOf("delete_catalog_line").length === 1);
    assert.deepEqual(await callsOf(tab, "delete_catalog_line"), [{ id: "C1" }]);
  });
});
