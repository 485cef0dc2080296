// The batch card in the types list, in chromium with the fake bridge: a
// pasted list read, mapped, checked, previewed and issued; dates in the
// profile's style; a list without a name column; a late check dropped; 501
// rows; refused, rolled back and failed issues, each result said once; a
// read failure; the signer offered only where a signature is drawn; and the
// types offered a list.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";
import { idle } from "../../harness/time.js";

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const type = {
  id: "T1", profile_id: profileId, name: "Invoice", prefix: "INV-", pad: 4, next_number: 7, purpose: "other",
  layout: { dir: "ltr", paper: "A4", blocks: [
    { id: "m", kind: "meta", x: 0, y: 0, w: 10, h: 10, props: { fields: ["number", "issue_date", "due_date", "valid_until", "reference"] } },
    { id: "s", kind: "signature", x: 0, y: 20, w: 10, h: 10 },
  ] },
};
const signers = [{ id: "S1", profile_id: profileId, name: "Dana Roe", title: "Director" }, { id: "S2", profile_id: profileId, name: "Sam Lee", title: "" }];
const list = (headers, rows) => ({ headers, rows, delimiter: "," });
const three = list(["Full Name", "E-mail", "Your Ref."], [["Ann", "ann@example.com", "R-1"], ["Bo", "", "R-2"], ["Cy", "cy@example.com", ""]]);
const base = {
  get_profile: { id: profileId, display_name: "Acme", paper_size: "A4" },
  missing_builtin_types: [],
  list_types: [type],
  list_signers: signers,
  check_batch: [],
  read_batch_list: three,
};

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function onBatchCard(answers, body, { fail, delay } = {}) {
  const page = await harness.newPage({ setup: { answer: { ...base, ...answers }, fail, delay } });
  const { tab } = page;
  try {
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate(() => { location.hash = "#/types"; });
    await tab.waitForSelector(".batch-action");
    await tab.click(".batch-action");
    await tab.waitForSelector(".batch-card");
    await body(tab);
    assert.deepEqual(await tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

const text = (tab, selector) => tab.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
const calls = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).map((c) => c.args), name);
const disabled = (tab, selector) => tab.evaluate((s) => document.querySelector(s).disabled, selector);
const issueButton = ".batch-mapping-area button.primary";
const previewButton = ".batch-mapping-area .button-row button >> nth=0";

// From now on, what the live regions are given: `heard` answers each
// [region, text] since the last call, once the announcer has run.
async function listen(tab) {
  await tab.evaluate(() => {
    window.__said = [];
    for (const id of ["sr-polite", "sr-assertive"]) {
      new MutationObserver((changes) => {
        for (const change of changes) for (const node of change.addedNodes) window.__said.push([id, node.textContent]);
      }).observe(document.getElementById(id), { childList: true });
    }
  });
}
async function heard(tab) {
  await idle(tab);
  await tab.evaluate(() => new Promise((resolve) => window.__page.scheduler.afterFrame(30, resolve)));
  return tab.evaluate(() => window.__said.splice(0));
}

async function paste(tab, value = "Full Name,E-mail,Your Ref.\nAnn,ann@example.com,R-1") {
  await tab.fill(".batch-paste", value);
  await tab.click(".batch-card .button-row >> nth=1 >> button");
}

test("a pasted list is mapped, checked, previewed and issued, then the next numbers are read again", async () => {
  const issued = {
    kind: "issued", warned: 1, folder_warning: null,
    documents: ["INV-0007", "INV-0008", "INV-0009"].map((n, i) => ({ document_id: `D${i}`, number_text: n, party_name: ["Ann", "Bo", "Cy"][i], pdf_path: `/p/${n}.pdf` })),
  };
  await onBatchCard({ issue_batch: issued, preview_batch_row: { svg_pages: [], page_count: 1, page_w_pt: 595, page_h_pt: 842, warnings: [] } }, async (tab) => {
    assert.equal(await text(tab, ".batch-card .card-title"), "Issue from a list: Invoice");
    await paste(tab);
    await tab.waitForFunction(() => /all 3 rows are ready/.test(document.querySelector(".batch-check").textContent));
    assert.deepEqual(await calls(tab, "read_batch_list"), [{ path: null, text: "Full Name,E-mail,Your Ref.\nAnn,ann@example.com,R-1" }]);
    assert.equal(await text(tab, ".batch-list-status"), "Read 3 rows in 3 columns. Check the mapping below, then preview the first row.");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".batch-mapping select")].map((s) => s.value)),
      ["party_name", "party_email", "reference"]);
    assert.equal(await text(tab, ".batch-ignored"), "Every column fills a field.");
    assert.deepEqual(await calls(tab, "check_batch"), [{ rows: [
      { party_name: "Ann", party_email: "ann@example.com", reference: "R-1" },
      { party_name: "Bo", party_email: "", reference: "R-2" },
      { party_name: "Cy", party_email: "cy@example.com", reference: "" },
    ], typeId: "T1" }]);
    assert.equal(await tab.evaluate(() => document.querySelector(".batch-signer").hidden), false);
    assert.equal(await tab.inputValue(".batch-signer select"), "S1");
    await tab.selectOption(".batch-signer select", "S2");
    await tab.click(previewButton);
    await tab.waitForSelector(".batch-preview .preview-pages");
    assert.deepEqual(await calls(tab, "preview_batch_row"),
      [{ typeId: "T1", row: { party_name: "Ann", party_email: "ann@example.com", reference: "R-1" }, signerId: "S2" }]);

    assert.equal(await text(tab, issueButton), "Issue 3 documents");
    await tab.click(issueButton);
    assert.equal(await text(tab, ".batch-confirm p"),
      "Issue 3 Invoice documents with consecutive numbers? An issued document cannot be edited; it can only be voided.");
    const typesReads = (await calls(tab, "list_types")).length;
    await listen(tab);
    await tab.click(".batch-confirm button.primary");
    await tab.waitForSelector(".batch-issued");
    assert.equal(await text(tab, ".batch-result p"), "Issued 3 documents, INV-0007 to INV-0009. They are in Documents.");
    // Said once, assertively, as a single issue's result is; the toast shows it unsaid.
    assert.deepEqual((await heard(tab)).filter(([, said]) => !said.startsWith("Issuing")),
      [["sr-assertive", "Issued 3 documents, INV-0007 to INV-0009. They are in Documents."]]);
    assert.equal(await text(tab, "#toast-container .toast-text"), "Issued 3 documents, INV-0007 to INV-0009. They are in Documents.");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".batch-issued li")].map((li) => li.textContent.replace(/[\u2068\u2069]/g, ""))),
      ["INV-0007, Ann", "INV-0008, Bo", "INV-0009, Cy"]);
    assert.match(await text(tab, ".batch-result"), /1 document has a layout warning/);
    assert.deepEqual((await calls(tab, "issue_batch"))[0].signerId, "S2");
    assert.equal((await calls(tab, "list_types")).length, typesReads + 1);
    assert.equal(await tab.evaluate(() => document.querySelector(".batch-mapping-area").hidden), true);
    assert.equal(await tab.inputValue(".batch-paste"), "");
    assert.ok(await tab.$(".batch-card"), "the card stays after the table is redrawn");
  });
});

// By the program's rule: a signature placed after a line table the layout
// does not have is not drawn, so no signer is chosen for it.
test("a type whose layout draws no signature offers no signer", async () => {
  const unsigned = { ...type, layout: { ...type.layout, blocks: [type.layout.blocks[0], { ...type.layout.blocks[1], anchor: "after_table" }] } };
  await onBatchCard({ list_types: [unsigned], issue_batch: { kind: "issued", documents: [] } }, async (tab) => {
    await paste(tab);
    await tab.waitForFunction(() => /ready to issue/.test(document.querySelector(".batch-check").textContent));
    assert.equal(await tab.evaluate(() => document.querySelector(".batch-signer").hidden), true);
    assert.deepEqual(await calls(tab, "list_signers"), []);
    await tab.click(issueButton);
    await tab.click(".batch-confirm button.primary");
    await tab.waitForFunction(() => window.__fake.callsOf("issue_batch").length === 1);
    assert.equal((await calls(tab, "issue_batch"))[0].signerId, null);
  });
});

// A column offers no field the type's layout does not print: its values
// would be stored and never stand on the page. A certificate's validity is
// offered all the same, since the check screen reads it.
test("a list fills no due date or reference the type's layout does not print", async () => {
  const unprinted = { ...type, layout: { ...type.layout, blocks: type.layout.blocks.map((b) => (b.kind === "meta" ? { ...b, props: { fields: ["number"] } } : b)) } };
  const dated = list(["Name", "Due date", "Valid until", "Ref"], [["Ann", "2026-02-01", "2027-01-01", "R-1"]]);
  for (const [name, mapping] of [["Invoice", ["party_name", null, null, null]], ["Certificate", ["party_name", null, "valid_until", null]]]) {
    await onBatchCard({ list_types: [{ ...unprinted, name }], read_batch_list: dated }, async (tab) => {
      await paste(tab, "Name,Due date,Valid until,Ref\nAnn,2026-02-01,2027-01-01,R-1");
      await tab.waitForFunction(() => /ready to issue/.test(document.querySelector(".batch-check").textContent));
      assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".batch-mapping select")].map((s) => s.value || null)), mapping, name);
      const offered = await tab.evaluate(() => [...document.querySelector(".batch-mapping select").options].map((o) => o.value));
      assert.equal(offered.includes("due_date") || offered.includes("reference"), false, name);
      assert.equal(offered.includes("valid_until"), name === "Certificate", name);
      assert.match(await text(tab, ".batch-ignored"), /Due date/);
    });
  }
});

test("without a name column nothing can be previewed or issued, and a late check is dropped", async () => {
  await onBatchCard({}, async (tab) => {
    await paste(tab);
    await tab.waitForFunction(() => /ready to issue/.test(document.querySelector(".batch-check").textContent));
    await tab.evaluate(() => window.__fake.delay("check_batch", "hold"));
    await tab.selectOption(".batch-mapping select >> nth=2", "notes");
    await tab.waitForFunction(() => window.__fake.callsOf("check_batch").length === 2);
    await tab.selectOption(".batch-mapping select >> nth=0", "");
    assert.equal(await text(tab, ".batch-check"),
      "No column fills Recipient name. Pick Recipient name for the column that holds who each document is for.");
    await tab.evaluate(() => window.__fake.release("check_batch"));
    await idle(tab);
    assert.match(await text(tab, ".batch-check"), /^No column fills Recipient name/);
    assert.equal(await disabled(tab, issueButton), true);
    assert.equal(await tab.evaluate(() => document.querySelector(".batch-mapping-area .button-row button").disabled), true);
    assert.equal(await text(tab, ".batch-ignored"), "Ignored, not printed: Full Name.");
    // Name moved to the second column: the first stays ignored.
    await tab.selectOption(".batch-mapping select >> nth=1", "party_name");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll(".batch-mapping select")].map((s) => s.value)),
      ["", "party_name", "notes"]);
  });
});

test("a list of 501 rows lists its problem and cannot be issued", async () => {
  const rows = Array.from({ length: 501 }, (_, i) => [`Name ${i}`]);
  await onBatchCard({ read_batch_list: list(["Name"], rows), check_batch: [{ row: 0, code: "too_many_rows", value: "501" }] }, async (tab) => {
    await paste(tab, "Name\n…");
    await tab.waitForSelector(".batch-check .warnings li");
    assert.equal(await text(tab, ".batch-check p"),
      "1 problem in the list. Nothing can be issued until it is fixed; fix it in the list, then read it again:");
    assert.equal(await text(tab, ".batch-check li"),
      "The list has 501 rows; one batch issues at most 500. Split it into lists of 500 rows or fewer.");
    assert.equal(await text(tab, issueButton), "Issue 501 documents");
    assert.equal(await disabled(tab, issueButton), true);
  });
});

test("refused, rolled back and failed issues say once, assertively, that nothing was issued", async () => {
  await onBatchCard({}, async (tab) => {
    const issueWith = async (outcome, failure) => {
      await tab.evaluate(([o, f]) => (f ? window.__fake.fail("issue_batch", f) : window.__fake.answer("issue_batch", o)), [outcome, failure]);
      await tab.click(issueButton);
      await heard(tab);
      await tab.click(".batch-confirm button.primary");
      await tab.waitForFunction(() => window.__fake.callsOf("issue_batch").length > 0 && !/Issuing/.test(document.querySelector(".batch-result").textContent));
      await tab.waitForFunction(() => document.querySelector(".batch-result").textContent !== "");
      const result = await text(tab, ".batch-result");
      const said = (await heard(tab)).filter(([, line]) => !line.startsWith("Issuing"));
      assert.deepEqual(said, [["sr-assertive", result]], JSON.stringify(said));
      return result;
    };
    await paste(tab);
    await tab.waitForFunction(() => /ready to issue/.test(document.querySelector(".batch-check").textContent));
    await listen(tab);
    assert.equal(await issueWith({ kind: "rolled_back", row: 2, error: "disk full" }),
      "Nothing was issued: row 2 failed (disk full). Every earlier row was undone and its PDF removed. Fix that row or the cause, then issue again.");
    assert.equal(await issueWith(null, "the documents folder is missing"),
      "Nothing was issued: the documents folder is missing Check the list and the documents folder, then try again.");
    assert.equal(await text(tab, issueButton), "Issue 3 documents");
    const problems = [{ row: 2, field: "party_name", code: "missing_name", value: "" }];
    await tab.evaluate((p) => window.__fake.answer("check_batch", p), problems);
    assert.equal(await issueWith({ kind: "refused", problems }),
      "Nothing was issued. Fix this 1 problem in the list, then read it again:");
    await tab.waitForSelector(".batch-check li");
    assert.equal(await text(tab, ".batch-check li"), "Row 2: Recipient name is empty. Type who this document is for in that row.");
    assert.equal(await disabled(tab, issueButton), true);
  });
});

test("a list that cannot be read says why and hides the mapping", async () => {
  await onBatchCard({}, async (tab) => {
    await tab.evaluate(() => {
      window.__fake.fail("read_batch_list", "list:unclosed-quote:4", "BatchList", { code: "unclosed-quote", line: "4", reason: null });
      window.__fake.queueDialogAnswer("open", "/home/a/list.csv");
    });
    await tab.click(".batch-card .button-row button");
    await tab.waitForFunction(() => document.querySelector(".batch-list-status").textContent !== "");
    assert.equal(await text(tab, ".batch-list-status"),
      "A quoted value that starts on line 4 never closes. Add the closing quote mark on that line, then read the list again.");
    assert.deepEqual(await calls(tab, "read_batch_list"), [{ path: "/home/a/list.csv", text: null }]);
    assert.deepEqual(await tab.evaluate(() => window.__fake.dialogCalls[0].options),
      { multiple: false, filters: [{ name: "Lists (CSV)", extensions: ["csv", "txt"] }] });
    assert.equal(await tab.evaluate(() => document.querySelector(".batch-mapping-area").hidden), true);
  });
});

test("dates in the profile's style reach the back end as year-month-day; one that does not read is named with the pattern", async () => {
  const dated = list(["Name", "Issue date", "Due"], [["Ann", "20/12/2026", "03/01/2027"], ["Bo", "2026-12-21", "12/31/2026"]]);
  const problems = [{ row: 2, field: "due_date", code: "bad_date", value: "12/31/2026" }];
  const answers = { get_profile: { ...base.get_profile, date_style: "dmy" }, read_batch_list: dated, check_batch: problems };
  await onBatchCard(answers, async (tab) => {
    await paste(tab, "…");
    await tab.waitForSelector(".batch-check li");
    const sent = [{ party_name: "Ann", issue_date: "2026-12-20", due_date: "2027-01-03" }, { party_name: "Bo", issue_date: "2026-12-21", due_date: "12/31/2026" }];
    assert.deepEqual(await calls(tab, "check_batch"), [{ rows: sent, typeId: "T1" }]);
    assert.match(await text(tab, ".batch-check li"), /^Row 2: Due date "\u206812\/31\/2026\u2069" is not a date\. Write it as DD\/MM\/YYYY, for example \d\d\/\d\d\/\d{4}\.$/);
    await tab.evaluate(() => window.__fake.answer("check_batch", []));
    await tab.selectOption(".batch-mapping select >> nth=2", "");
    await tab.waitForFunction(() => /ready/.test(document.querySelector(".batch-check").textContent));
    await tab.click(previewButton);
    await idle(tab);
    assert.deepEqual((await calls(tab, "preview_batch_row"))[0].row, { party_name: "Ann", issue_date: "2026-12-20" });
    await tab.click(issueButton);
    await tab.click(".batch-confirm button.primary");
    await tab.waitForFunction(() => window.__fake.callsOf("issue_batch").length === 1);
    assert.deepEqual((await calls(tab, "issue_batch"))[0].rows, [{ party_name: "Ann", issue_date: "2026-12-20" }, { party_name: "Bo", issue_date: "2026-12-21" }]);
  });
});

// A row of a list gives no lines, and a sales or purchase document needs
// them: those types are not offered a list at all.
test("Issue from a list stands only on the types whose documents a list can issue", async () => {
  const purposes = ["sales", "purchase", "other", "estimate", "credit"];
  const types = purposes.map((purpose, i) => ({ ...type, id: `T${i}`, name: `Type ${purpose}`, purpose }));
  const page = await harness.newPage({ setup: { answer: { ...base, list_types: types } } });
  try {
    await page.tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await page.tab.evaluate(() => { location.hash = "#/types"; });
    await page.tab.waitForSelector(".batch-action");
    const offered = await page.tab.$$eval("tbody tr", (rows) => rows.map((tr) => [tr.cells[0].textContent, tr.querySelector(".batch-action") !== null]));
    assert.deepEqual(offered, purposes.map((purpose) => [`Type ${purpose}`, !["sales", "purchase"].includes(purpose)]));
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
});
