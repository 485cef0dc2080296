// The records screen with its Summary and Register cards in chromium, with
// the fake bridge: drawing, sorting, filters and their races, Open PDF, and
// what each card says about the files it saved.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";
import { idle } from "../../harness/time.js";
import { certificateTypeId, documentRow, invoiceTypeId, manyRows, recordsProfileId, rowList, rowRecord } from "../../records-rows.js";

const types = [{ id: invoiceTypeId, name: "Invoice" }, { id: certificateTypeId, name: "Certificate" }];
const signers = [{ id: "S1", profile_id: recordsProfileId, name: "Ada Lovelace" }];
const rows = [
  documentRow({ id: "d10", number_text: "INV-10", due_date: "2026-04-10", total_minor: 150000 }),
  documentRow({ id: "draft", status: "draft", derived_status: "draft", number_text: undefined, party: { name: "Zed" } }),
  documentRow({ id: "d9", number_text: "INV-9", due_date: "2026-04-01", derived_status: "overdue" }),
  documentRow({ id: "c1", number_text: "CRT-1", doc_type_id: certificateTypeId, total_minor: 0, valid_until: "2026-05-01", issuer: {} }),
  documentRow({ id: "dup", number_text: "INV-3", duplicate_flag: true, derived_status: "paid", currency: "JPY", total_minor: 5000 }),
];
const baseAnswers = {
  list_document_rows: rowList(rows.map(rowRecord)),
  list_types: types,
  list_signers: signers,
  currency_digits: 2,
};

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function onRecords(answer, body, { fail = {}, hash = "#/records", setup } = {}) {
  const page = await harness.newPage({ setup: { answer: { ...baseAnswers, ...answer }, fail } });
  try {
    const { tab } = page;
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await setup?.(tab);
    await tab.evaluate((h) => { location.hash = h; }, hash);
    await tab.waitForSelector("section.records");
    await body(tab);
    assert.deepEqual(await tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

const cellTexts = (tab) => tab.$$eval(".records-table tbody tr", (trs) =>
  trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
const numbers = async (tab) => (await cellTexts(tab)).map((cells) => cells[0]);
// What each list_document_page call asked for, read by `pick`.
const pagesAsked = (tab, pick) => tab.evaluate((source) =>
  window.__fake.callsOf("list_document_page").map((c) => (0, eval)(source)(c.args.page)), pick.toString());
const statusText = (tab, card) => tab.textContent(`.${card}-card .status-box`);
const toasts = (tab) => tab.$$eval(".toast", (list) => list.map((t) => t.textContent));

test("the table draws each row by the column rules and sorts by click, Enter and space", async () => {
  await onRecords({}, async (tab) => {
    await tab.waitForSelector(".records-table tbody tr");
    assert.deepEqual(await cellTexts(tab), [
      ["INV-10", "Invoice", "Bee Ltd", "2026-03-02", "2026-04-10", "—", "Ada Lovelace", "EUR 1,500.00", "Issued", "Open PDF"],
      ["(draft)", "Invoice", "Zed", "2026-03-02", "—", "—", "Ada Lovelace", "EUR 123.45", "Draft", ""],
      ["INV-9", "Invoice", "Bee Ltd", "2026-03-02", "2026-04-01", "—", "Ada Lovelace", "EUR 123.45", "Overdue", "Open PDF"],
      ["CRT-1", "Certificate", "Bee Ltd", "2026-03-02", "—", "2026-05-01", "—", "—", "Issued", "Open PDF"],
      ["INV-3", "Invoice", "Bee Ltd", "2026-03-02", "—", "—", "Ada Lovelace", "JPY 50.00", "Paid", ""],
    ]);
    assert.equal(await tab.getAttribute("tbody tr:nth-child(3) .status-pill", "class"), "status-pill pill-overdue");
    assert.equal(await tab.getAttribute("tbody tr:first-child .row-open-pdf", "aria-label"), "Open PDF of INV-10");
    assert.deepEqual(await tab.$$eval(".records-table tbody tr td:first-child a", (links) => links.map((a) => a.getAttribute("aria-label")).slice(0, 2)),
      ["Open INV-10, 2026-03-02", "Open the draft for Zed, 2026-03-02"]);
    assert.equal(await tab.getAttribute(".records-table", "aria-label"), "Documents");
    // The list comes first, then the report cards.
    assert.deepEqual(await tab.$$eval(".records > .table-wrap, .records > .card", (parts) =>
      parts.map((part) => (part.classList.contains("table-wrap") ? "list" : [...part.classList].find((c) => c.endsWith("-card")) ?? "card"))),
    ["list", "summary-card", "register-card"]);

    const header = (n) => `.records-table thead th:nth-child(${n})`;
    assert.equal(await tab.getAttribute(header(1), "title"), "Sort by number");
    await tab.click(header(1));
    assert.deepEqual(await numbers(tab), ["(draft)", "CRT-1", "INV-3", "INV-9", "INV-10"]);
    assert.equal(await tab.getAttribute(header(1), "aria-sort"), "ascending");
    assert.equal(await tab.textContent(`${header(1)} .sort-arrow`), " ↑");
    assert.equal(await tab.getAttribute(`${header(1)} .sort-arrow`, "aria-hidden"), "true");
    await tab.click(header(1));
    assert.equal(await tab.getAttribute(header(1), "aria-sort"), "descending");
    assert.deepEqual(await numbers(tab), ["INV-10", "INV-9", "INV-3", "CRT-1", "(draft)"]);

    // Due date from the keyboard: rows without one stay last both ways.
    await tab.focus(header(5));
    await tab.keyboard.press("Enter");
    assert.deepEqual(await numbers(tab), ["INV-9", "INV-10", "(draft)", "CRT-1", "INV-3"]);
    assert.equal(await tab.getAttribute(header(1), "aria-sort"), "none");
    assert.equal(await tab.$eval(header(1), (th) => th.classList.contains("is-sorted")), false);
    await tab.focus(header(5));
    await tab.keyboard.press(" ");
    assert.deepEqual(await numbers(tab), ["INV-10", "INV-9", "(draft)", "CRT-1", "INV-3"]);
    assert.equal(await tab.$$eval(".records-table thead th", (ths) => ths.filter((th) => th.classList.contains("sortable")).length), 9);
    // Each sort is the back end's: the first page of the list in its order.
    assert.deepEqual(await pagesAsked(tab, (page) => [page.sort ?? null, page.direction ?? null, page.offset]), [
      [null, null, 0], ["number", "asc", 0], ["number", "desc", 0], ["due", "asc", 0], ["due", "desc", 0],
    ]);
  }, { setup: (tab) => tab.evaluate(() => window.__fake.answer("currency_digits", null)) });
});

test("dates read in the profile's date style and sort by the day they name", async () => {
  const profile = { id: recordsProfileId, display_name: "Acme", date_style: "dmy" };
  const dated = [
    documentRow({ id: "a", number_text: "INV-1", due_date: "2026-04-01" }),
    documentRow({ id: "b", number_text: "INV-2", due_date: "2026-03-05" }),
    documentRow({ id: "c", number_text: "CRT-1", doc_type_id: certificateTypeId, valid_until: "2026-05-01" }),
  ];
  await onRecords({ get_profile: profile, list_document_rows: rowList(dated.map(rowRecord)) }, async (tab) => {
    await tab.waitForSelector(".records-table tbody tr");
    await tab.click(".records-table thead th:nth-child(5)");
    // 05/03 (March) before 01/04 (April): by the day, not by the text.
    assert.deepEqual((await cellTexts(tab)).map((cells) => [cells[0], cells[3], cells[4], cells[5]]), [
      ["INV-2", "02/03/2026", "05/03/2026", "—"],
      ["INV-1", "02/03/2026", "01/04/2026", "—"],
      ["CRT-1", "02/03/2026", "—", "01/05/2026"],
    ]);
  });
});

test("a due date shows only where the document's own layout prints it, as the back end says", async () => {
  const dated = [
    documentRow({ id: "a", number_text: "INV-1", due_date: "2026-04-01" }),
    // An estimate copied into an invoice kept a date its layout never printed.
    documentRow({ id: "b", number_text: "INV-2", due_date: "2026-03-05", due_date_printed: false }),
  ];
  await onRecords({ list_document_rows: rowList(dated.map(rowRecord)) }, async (tab) => {
    await tab.waitForSelector(".records-table tbody tr");
    assert.deepEqual((await cellTexts(tab)).map((cells) => [cells[0], cells[4]]), [["INV-1", "2026-04-01"], ["INV-2", "—"]]);
  });
});

test("a long list draws its first page, asks for the next as it is scrolled to, and stands for the whole list", async () => {
  await onRecords({ list_document_rows: rowList(manyRows(650).map(rowRecord)) }, async (tab) => {
    const count = () => tab.$$eval(".records-table tbody tr", (trs) => trs.length);
    const dues = async () => (await cellTexts(tab)).map((cells) => cells[4]);
    const places = () => tab.$$eval(".records-table tbody tr", (trs) => trs.map((tr) => Number(tr.getAttribute("aria-rowindex"))));
    const inOrder = (list, direction) =>
      list.every((due, at) => at === 0 || (direction === "asc" ? list[at - 1] <= due : list[at - 1] >= due));
    await tab.waitForSelector(".records-table tbody tr");
    assert.equal(await count(), 100);
    assert.equal(await tab.getAttribute(".records-table", "aria-rowcount"), "651");
    assert.equal(await tab.getAttribute(".records-table thead tr", "aria-rowindex"), "1");
    assert.deepEqual((await places()).slice(0, 2), [2, 3]);
    assert.equal(await tab.textContent(".records-pager-rows"), "Rows 1 to 100 of 650");

    await tab.$eval(".records-table tbody tr:last-child", (last) => last.scrollIntoView());
    await tab.waitForFunction(() => document.querySelectorAll(".records-table tbody tr").length === 200);
    assert.deepEqual((await places()).slice(99, 101), [101, 102]);
    assert.equal(await tab.textContent(".records-pager-rows"), "Rows 1 to 200 of 650");

    // A sort asks for the first page in the new order; the rows without a
    // due date come last both ways.
    const due = ".records-table thead th:nth-child(5)";
    await tab.click(due);
    await tab.waitForFunction(() => document.querySelectorAll(".records-table tbody tr").length === 100);
    const drawn = await dues();
    assert.ok(!drawn.includes("—") && inOrder(drawn, "asc"), `asc: ${drawn}`);

    // The last page, from the keyboard: the back end counts it from the end.
    await tab.focus(".records-pager button:nth-of-type(4)");
    await tab.keyboard.press("Enter");
    await tab.waitForFunction(() => document.querySelector(".records-pager-rows").textContent === "Rows 551 to 650 of 650");
    assert.deepEqual([...new Set(await dues())], ["—"]);
    assert.deepEqual((await places()).slice(0, 1), [552]);
    assert.equal(await tab.$eval(".records-pager button:nth-of-type(4)", (b) => b.disabled), true);
    assert.equal(await tab.evaluate(() => document.activeElement.closest(".records-pager") !== null && !document.activeElement.disabled), true);

    // A row in the middle, typed into the pager's box.
    await tab.focus(".records-pager input");
    await tab.keyboard.type("300");
    await tab.keyboard.press("Enter");
    await tab.waitForFunction(() => document.querySelector(".records-pager-rows").textContent === "Rows 300 to 399 of 650");
    assert.deepEqual((await places()).slice(0, 1), [301]);
    await tab.click(".records-pager button:nth-of-type(2)");
    await tab.waitForFunction(() => document.querySelector(".records-pager-rows").textContent === "Rows 200 to 299 of 650");
    assert.deepEqual(await pagesAsked(tab, (page) => [page.sort ?? null, page.offset, page.limit, page.fromEnd]), [
      [null, 0, 100, false], [null, 100, 100, false], ["due", 0, 100, false], ["due", 0, 100, true],
      ["due", 299, 100, false], ["due", 199, 100, false],
    ]);
  });
});

test("a sort asked while a page is on its way: the table is busy and shows the latest answer", async () => {
  const setup = (tab) => tab.evaluate(() => window.__fake.delay("list_document_page", "hold"));
  await onRecords({ list_document_rows: rowList(manyRows(650).map(rowRecord)) }, async (tab) => {
    await tab.waitForFunction(() => window.__fake.callsOf("list_document_page").length === 1);
    assert.equal(await tab.getAttribute(".records-table", "aria-busy"), "true");
    await tab.evaluate(() => {
      window.__fake.release("list_document_page");
      window.__fake.delay("list_document_page", "hold");
    });
    await tab.waitForSelector(".records-table:not([aria-busy]) tbody tr");
    const firstPage = await numbers(tab);
    await tab.click(".records-table thead th:nth-child(1)");
    await tab.click(".records-table thead th:nth-child(1)");
    assert.equal(await tab.getAttribute(".records-table thead th:nth-child(1)", "aria-sort"), "descending");
    assert.equal(await tab.getAttribute(".records-table", "aria-busy"), "true");
    assert.deepEqual(await numbers(tab), firstPage, "the rows stay until the answer comes");
    await tab.evaluate(() => window.__fake.release("list_document_page"));
    await tab.waitForSelector(".records-table:not([aria-busy])");
    await idle(tab);
    const sorted = await numbers(tab);
    assert.deepEqual([sorted.length, ...sorted.slice(0, 5)], [100, "INV-649", "INV-648", "INV-647", "INV-646", "INV-644"]);
  }, { setup });
});

test("a reload whose page fails leaves the table as it was", async () => {
  await onRecords({ list_document_rows: rowList(manyRows(650).map(rowRecord)) }, async (tab) => {
    await tab.waitForSelector(".records-table:not([aria-busy]) tbody tr");
    const before = await numbers(tab);
    await tab.evaluate(() => window.__fake.fail("list_document_page", "sqlite error: disk I/O error"));
    await tab.fill('.records-filters input[type="search"]', "inv");
    await tab.waitForFunction(() => window.__fake.callsOf("list_document_page").length === 2);
    await idle(tab);
    assert.equal(await tab.getAttribute(".records-table", "aria-busy"), null);
    assert.deepEqual(await numbers(tab), before);
    assert.equal(await tab.textContent(".records-pager-rows"), "Rows 1 to 100 of 650");
  });
});

test("two loads answered out of order leave the latest filter's rows", async () => {
  const setup = async (tab) => {
    await tab.evaluate(({ oldRows, newRows }) => {
      window.__fake.reset("list_document_rows");
      window.__fake.installFixtures([{ name: "race", answers: [
        { cmd: "list_document_rows", args: { profileId: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11", filter: {} }, result: { texts: [], rows: [] } },
        { cmd: "list_document_rows", args: { profileId: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11", filter: { query: "ol" } }, result: oldRows },
        { cmd: "list_document_rows", args: { profileId: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11", filter: { query: "new" } }, result: newRows },
      ] }]);
    }, { oldRows: rowList([rowRecord(documentRow({ id: "o", number_text: "OLD-1" }))]), newRows: rowList([rowRecord(documentRow({ id: "n", number_text: "NEW-1" }))]) });
  };
  await onRecords({}, async (tab) => {
    await tab.waitForSelector(".data-table-empty:not([hidden])");
    assert.equal(await tab.textContent(".data-table-empty"), "No documents match.");
    await tab.evaluate(() => window.__fake.delay("list_document_page", "hold"));
    await tab.fill('.records-filters input[type="search"]', "ol");
    await tab.waitForFunction(() => window.__fake.callsOf("list_document_page").length === 2);
    await tab.evaluate(() => window.__fake.reset("list_document_page"));
    await tab.fill('.records-filters input[type="search"]', " new ");
    await tab.waitForSelector(".records-table tbody tr");
    // The search for "ol" answers only now, after the later one.
    await tab.evaluate(() => window.__fake.release("list_document_page"));
    await idle(tab);
    assert.deepEqual(await numbers(tab), ["NEW-1"]);
    assert.deepEqual(await pagesAsked(tab, (page) => page.query ?? ""), ["", "ol", "new"]);
  }, { setup });
});

test("the chips: Issued only holds the select at Any status; Expiring narrows by date and says so when empty", async () => {
  await onRecords({}, async (tab) => {
    await tab.waitForSelector(".records-table tbody tr");
    const [issued, expiring] = await tab.$$(".filter-chip");
    await tab.selectOption(".records-filters select", "paid");
    await issued.click();
    assert.equal(await issued.getAttribute("aria-pressed"), "true");
    assert.equal(await tab.$eval(".records-filters select", (s) => [s.value, s.disabled].join()), ",true");
    await tab.waitForFunction(() => document.querySelectorAll(".records-table tbody tr").length === 4);
    assert.equal((await numbers(tab)).includes("(draft)"), false);
    await issued.click();
    assert.equal(await tab.$eval(".records-filters select", (s) => [s.value, s.disabled].join()), ",false");
    assert.equal(await issued.getAttribute("aria-pressed"), "false");

    await expiring.click();
    assert.equal(await expiring.getAttribute("class"), "filter-chip is-on");
    await tab.waitForSelector(".data-table-empty:not([hidden])");
    assert.equal(await tab.textContent(".data-table-empty"),
      "Nothing issued expires in the next 30 days. Click Expiring in 30 days again to show every document.");
    assert.equal(await tab.$eval(".records-table", (t) => t.hidden), true);
    // Each chip is asked of the back end: Issued only as such, Expiring as
    // the last day it keeps.
    const { localDateText, addDaysText } = await import("../../../src/core/dates.js");
    const until = addDaysText(new Date(`${localDateText()}T12:00:00`), 30);
    assert.deepEqual(await pagesAsked(tab, (page) => [page.status ?? "", page.issuedOnly ?? false, page.expiringUntil ?? ""]), [
      ["", false, ""], ["paid", false, ""], ["", true, ""], ["", false, ""], ["", false, until],
    ]);
  });
});

test("Open PDF opens the issued file without opening the row, and a failure names the number", async () => {
  const check = { document_id: "d9", number_text: "INV-9", path: "/docs/INV-9.pdf", record_intact: true, on_disk: "missing" };
  await onRecords({ check_issued_pdf: check, regenerate_pdf: "/docs/INV-9.pdf", open_pdf: null }, async (tab) => {
    await tab.waitForSelector(".records-table tbody tr");
    const before = await tab.evaluate(() => location.hash);
    await tab.click("tbody tr:nth-child(3) .row-open-pdf");
    await tab.waitForFunction(() => window.__fake.callsOf("open_pdf").length === 1);
    await tab.waitForSelector(".records-note.status-info");
    assert.equal(await tab.evaluate(() => location.hash), before);
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("open_pdf")[0].args), { path: "/docs/INV-9.pdf" });
    const restored = "The PDF file of INV-9 was missing, so the issued copy was written back to /docs/INV-9.pdf.";
    assert.equal(await tab.textContent(".records-note"), restored);
    assert.deepEqual(await toasts(tab), [restored]);

    await tab.evaluate(() => window.__fake.fail("check_issued_pdf", "database is locked"));
    await tab.click("tbody tr:first-child .row-open-pdf");
    await tab.waitForSelector(".records-note.status-error");
    assert.equal(await tab.textContent(".records-note"),
      "Could not open the PDF for INV-10: database is locked. Open the document and press Open PDF there to try again.");
    assert.equal(await tab.evaluate(() => location.hash), before);

    await tab.click("tbody tr:nth-child(2) td:nth-child(3)");
    await tab.waitForFunction(() => location.hash.startsWith("#/document/draft/"));
  });
});

test("Register: All types sends a null type, the counts read in the singular and plural, a reveal failure still counts as saved", async () => {
  const saved = { path: "/docs/register.pdf", issued: 1, voided: 0, gaps: 2 };
  await onRecords({ register_pdf: saved, reveal_pdf: "/docs/shown/register.pdf" }, async (tab) => {
    await tab.waitForFunction(() => document.querySelectorAll(".register-card select option").length === 3);
    assert.equal(await tab.$eval(".register-card select", (s) => s.value), "");
    assert.equal(await tab.getAttribute(".register-card .primary", "title"),
      "Print register saves the register as a PDF into this profile's PDF folder and shows where it went. (Ctrl+Shift+R)");
    await tab.click(".register-card .primary");
    await tab.waitForSelector(".register-card .status-ok");
    assert.equal(await statusText(tab, "register"),
      "Register saved to: /docs/shown/register.pdf. It lists 1 issued number, 0 of them void, and 2 never issued.");
    const args = await tab.evaluate(() => window.__fake.callsOf("register_pdf")[0].args);
    assert.equal(args.typeId, null);
    assert.equal(args.profileId, "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11");

    await tab.selectOption(".register-card select", "7d1c2b3a-0000-4000-8000-000000000002");
    await tab.evaluate(() => window.__fake.answer("register_pdf", { path: "/docs/r.pdf", issued: 0, voided: 0, gaps: 5 }));
    await tab.click(".register-card .primary");
    await tab.waitForFunction(() => document.querySelector(".register-card .status-box").textContent.includes("No numbers"));
    assert.equal(await statusText(tab, "register"),
      "Register saved to: /docs/shown/register.pdf. No numbers were issued between these dates; choose a wider range to list some.");
    assert.equal(await tab.evaluate(() => window.__fake.callsOf("register_pdf")[1].args.typeId), "7d1c2b3a-0000-4000-8000-000000000002");

    await tab.evaluate(() => {
      window.__fake.answer("register_pdf", { path: "/docs/r3.pdf", issued: 3, voided: 1, gaps: 0 });
      window.__fake.fail("reveal_pdf", "no file manager");
    });
    await tab.click(".register-card .primary");
    await tab.waitForFunction(() => document.querySelector(".register-card .status-box").textContent.includes("r3"));
    assert.equal(await statusText(tab, "register"),
      "Register saved to: /docs/r3.pdf. It could not be shown in its folder (no file manager); open that path yourself.");
    assert.equal(await tab.$eval(".register-card .status-box", (p) => p.classList.contains("status-ok")), true);
    assert.equal((await toasts(tab)).at(-1), "Register saved as PDF.");

    // Dates out of order: From is marked and focused, nothing is asked.
    const [from, to] = await tab.$$(".register-card input.date-box");
    await from.fill("2026-03-20");
    await to.fill("2026-03-17");
    await tab.click(".register-card .primary");
    await tab.waitForSelector(".register-card .status-error");
    assert.equal(await statusText(tab, "register"), "The From date is after the To date. Swap them or pick a later To date.");
    assert.equal(await from.getAttribute("aria-invalid"), "true");
    assert.equal(await to.getAttribute("aria-invalid"), null);
    assert.equal(await tab.evaluate(() => document.activeElement === document.querySelectorAll(".register-card input")[0]), true);
    assert.equal(await tab.evaluate(() => window.__fake.callsOf("register_pdf").length), 3);
  });
});

test("Register: a failed type list leaves All types alone and says why", async () => {
  await onRecords({}, async (tab) => {
    await tab.waitForSelector(".register-card .status-error");
    assert.equal(await statusText(tab, "register"),
      "The document types could not be read, so the register will cover all types. Open Documents again to choose one.");
    assert.deepEqual(await tab.$$eval(".register-card select option", (os) => os.map((o) => o.textContent)), ["All types"]);
    // The table still draws, with empty type cells.
    await tab.waitForSelector(".records-table tbody tr");
    assert.equal((await cellTexts(tab))[0][1], "");
  }, { fail: { list_types: "database is locked" } });
});

test("Summary: the default dates, purchase orders alone, and a file saved but not shown", async () => {
  const onlyOrders = {
    from: "2026-03-01", to: "2026-03-17", currencies: [],
    purchase_orders: [
      { number_text: null, party_name: "Supplier A", issue_date: "2026-03-05", currency: "EUR", gross: 123456 },
      { number_text: "PO-2", party_name: "Supplier B", issue_date: "2026-03-06", currency: "EUR", gross: 100 },
    ],
  };
  const setup = (tab) => tab.clock.setFixedTime(new Date(2026, 2, 17, 10, 0, 0));
  await onRecords({ range_summary: onlyOrders, range_summary_csv: "/docs/summary.csv" }, async (tab) => {
    const dates = await tab.$$eval(".summary-card input.date-box, .register-card input.date-box", (is) => is.map((i) => i.value));
    assert.deepEqual(dates, ["2026-03-01", "2026-03-17", "2026-03-01", "2026-03-17"]);
    await tab.click(".summary-card .primary");
    await tab.waitForSelector(".summary-card .status-ok");
    assert.equal(await statusText(tab, "summary"), "Nothing was issued in that range.");
    assert.equal(await tab.textContent(".summary-headline"), "Issued from 2026-03-01 to 2026-03-17:");
    assert.equal(await tab.$(".summary-table"), null);
    assert.deepEqual(await tab.$$eval(".summary-orders li", (ls) => ls.map((l) => l.textContent)),
      ["(no number), Supplier A, 2026-03-05, EUR 1,234.56", "PO-2, Supplier B, 2026-03-06, EUR 1.00"]);

    await tab.evaluate(() => window.__fake.fail("reveal_pdf", "no file manager"));
    await tab.click(".summary-card button:nth-child(2)");
    await tab.waitForFunction(() => document.querySelector(".summary-card .status-box").textContent.startsWith("CSV"));
    assert.equal(await statusText(tab, "summary"), "CSV saved to: /docs/summary.csv");
    assert.equal((await toasts(tab)).at(-1), "Summary saved as CSV.");

    await tab.fill(".summary-card input.date-box", "");
    await tab.click(".summary-card .primary");
    await tab.waitForSelector(".summary-card .status-error");
    assert.equal(await statusText(tab, "summary"), "Choose both a From date and a To date.");
    assert.equal(await tab.evaluate(() => window.__fake.callsOf("range_summary").length), 1);
    // The earlier result stays on the screen.
    assert.equal(await tab.$$eval(".summary-orders li", (ls) => ls.length), 2);
  }, { setup });
});

test("Summary and Register: the date boxes and the result read in the profile's date style", async () => {
  const profile = { id: recordsProfileId, display_name: "Acme", legal_name: "Acme Ltd", is_company: true, address: {}, currency: "EUR", due_in_days: 14, paper_size: "A4", number_style: "comma_thousands_period_decimal", date_style: "dmy" };
  const summary = {
    from: "2026-03-01", to: "2026-03-17", currencies: [],
    purchase_orders: [{ number_text: "PO-2", party_name: "Supplier B", issue_date: "2026-03-06", currency: "EUR", gross: 100 }],
  };
  const setup = (tab) => tab.clock.setFixedTime(new Date(2026, 2, 17, 10, 0, 0));
  await onRecords({ get_profile: profile, range_summary: summary }, async (tab) => {
    await tab.waitForFunction(() => document.querySelector(".summary-card input.date-box").value === "01/03/2026");
    assert.deepEqual(await tab.$$eval("input.date-box", (is) => is.map((i) => [i.value, i.placeholder])),
      Array(2).fill([["01/03/2026", "DD/MM/YYYY"], ["17/03/2026", "DD/MM/YYYY"]]).flat());
    await tab.click(".summary-card .primary");
    await tab.waitForSelector(".summary-card .summary-headline");
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("range_summary").map((c) => [c.args.from, c.args.to])), [["2026-03-01", "2026-03-17"]]);
    assert.equal(await tab.textContent(".summary-headline"), "Issued from 01/03/2026 to 17/03/2026:");
    assert.deepEqual(await tab.$$eval(".summary-orders li", (ls) => ls.map((l) => l.textContent)), ["PO-2, Supplier B, 06/03/2026, EUR 1.00"]);

    const from = ".register-card input.date-box >> nth=0";
    await tab.fill(from, "2/3/2026");
    await tab.click(".register-card .primary");
    await tab.waitForFunction(() => window.__fake.callsOf("register_pdf").length === 1);
    assert.equal(await tab.inputValue(from), "02/03/2026");
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("register_pdf").map((c) => [c.args.from, c.args.to])), [["2026-03-02", "2026-03-17"]]);
  }, { setup });
});

test("Summary table per currency, with the digits the back end gives", async () => {
  const summary = {
    from: "2026-03-01", to: "2026-03-31", purchase_orders: [],
    currencies: [
      { code: "EUR", count_issued: 3, net: 100000, tax: 20000, gross: 120000, credit: -5000 },
      { code: "JPY", count_issued: 1, net: 5000, tax: 0, gross: 5000, credit: 0 },
    ],
  };
  await onRecords({ range_summary: summary }, async (tab) => {
    await tab.evaluate(() => {
      window.__fake.reset("currency_digits");
      window.__fake.installFixtures([{ name: "digits", answers: [
        { cmd: "currency_digits", args: { code: "JPY" }, result: 0 },
        { cmd: "currency_digits", args: { code: "EUR" }, result: 2 },
      ] }]);
    });
    await tab.click(".summary-card .primary");
    await tab.waitForSelector(".summary-table");
    assert.equal(await statusText(tab, "summary"), "Summary shown below.");
    const table = await tab.$$eval(".summary-table tr", (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(table, [
      ["Currency", "Issued", "Net", "Tax", "Gross", "Credit notes"],
      ["EUR", "3", "EUR 1,000.00", "EUR 200.00", "EUR 1,200.00", "-EUR 50.00"],
      ["JPY", "1", "JPY 5,000", "JPY 0", "JPY 5,000", "JPY 0"],
    ]);
    assert.equal(await tab.$$eval(".summary-table .num", (cells) => cells.length), 15);
  });
});

test("the register command brings the card forward; another profile's documents say whose they are", async () => {
  await onRecords({}, async (tab) => {
    await tab.evaluate(() => window.__fake.emit("quorvane://app-command", "register"));
    await tab.waitForSelector(".register-card .status-info");
    assert.equal(await statusText(tab, "register"), "Here is the register. Pick the dates and the type, then click Print register.");
    assert.equal(await tab.evaluate(() => document.activeElement === document.querySelector(".register-card input")), true);
  });
  await onRecords({ get_profile: { id: "other", display_name: "  " } }, async (tab) => {
    await tab.waitForSelector(".records-for-profile");
    assert.equal(await tab.textContent(".records-for-profile"), "Showing the documents of (untitled profile).");
    assert.equal(await tab.evaluate(() => window.__fake.callsOf("list_document_page")[0].args.profileId), "other");
  }, { hash: "#/records/other" });
});

test("at 1,280 px in French and Spanish the table fits: names wrap between words, and no button is cut", async () => {
  const long = [documentRow({ id: "long", number_text: "INV-12", party: { name: "Northwind Trading Company International" } }), ...rows];
  for (const lang of ["fr", "es"]) {
    const page = await harness.newPage({
      viewport: { width: 1280, height: 800 },
      setup: { answer: { ...baseAnswers, system_locale: lang, list_document_rows: rowList(long.map(rowRecord)) } },
    });
    try {
      const { tab } = page;
      await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
      await tab.evaluate(() => { location.hash = "#/records"; });
      await tab.waitForSelector(".records-table tbody tr .row-open-pdf");
      const fit = await tab.evaluate(() => {
        const wrap = document.querySelector(".records .table-wrap");
        const box = wrap.getBoundingClientRect();
        const party = document.querySelector(".records-table tbody tr").cells[2];
        // A word split across two lines has two rectangles.
        const walker = document.createTreeWalker(party, NodeFilter.SHOW_TEXT);
        const text = walker.nextNode();
        const splitWords = text.textContent.split(" ").filter((word) => {
          const at = text.textContent.indexOf(word);
          const range = document.createRange();
          range.setStart(text, at);
          range.setEnd(text, at + word.length);
          return range.getClientRects().length > 1;
        });
        return {
          sideways: wrap.scrollWidth > wrap.clientWidth,
          cut: [...document.querySelectorAll(".row-open-pdf")].some((b) => b.scrollWidth > b.clientWidth || b.getBoundingClientRect().right > box.right),
          splitWords,
        };
      });
      assert.equal(fit.sideways, false, lang);
      assert.equal(fit.cut, false, lang);
      assert.deepEqual(fit.splitWords, [], lang);
      assert.deepEqual(page.problems, []);
    } finally {
      await page.context.close();
    }
  }
});
