// The check screen in chromium with the fake bridge: the picker, drops
// (on and off the screen, several files, two drawings), an opened file
// handed over by the system, and the code card.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";
import { idle } from "../../harness/time.js";

const issued = {
  verdict: "issued",
  document: {
    number_text: "INV-0007", type_name: "Invoice", issue_date: "2026-03-02", recipient: "Bee Ltd",
    profile_name: "Acme", status: "issued", valid_until: null,
  },
};
const issuedText = "Issued by you, unchanged: INV-0007, Invoice, issued 2026-03-02 to Bee Ltd, profile Acme. Status: Issued.";

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function onCheck(answer, body) {
  const page = await harness.newPage({ setup: { answer } });
  try {
    const { tab } = page;
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate(() => { location.hash = "#/check"; });
    await tab.waitForSelector("section.check-document");
    await body(tab);
    assert.deepEqual(await tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

const fileStatus = (tab) => tab.textContent(".check-document .card:first-of-type .status-box");
const codeStatus = (tab) => tab.textContent(".check-document .card:last-of-type .status-box");
const fileChecks = (tab) => tab.evaluate(() => window.__fake.callsOf("check_document_file").map((c) => c.args.path));

test("the picker checks the chosen PDF through the PDF filter", async () => {
  await onCheck({ check_document_file: issued }, async (tab) => {
    assert.equal(await tab.textContent(".check-document h2"), "Check a document");
    await tab.evaluate(() => window.__fake.queueDialogAnswer("open", "/home/a/INV-0007.pdf"));
    await tab.click(".check-document .primary");
    await tab.waitForSelector(".check-document .card .status-ok");
    assert.equal(await fileStatus(tab), `Checked INV-0007.pdf: ${issuedText}`);
    const dialog = await tab.evaluate(() => window.__fake.dialogCalls[0]);
    assert.deepEqual(dialog, { kind: "open", options: { multiple: false, filters: [{ name: "PDF documents", extensions: ["pdf"] }] } });
    // A cancelled dialog checks nothing.
    await tab.click(".check-document .primary");
    await tab.waitForFunction(() => !document.querySelector(".check-document .primary").disabled);
    assert.deepEqual(await fileChecks(tab), ["/home/a/INV-0007.pdf"]);
  });
});

test("drops: the outline follows the drag, three files check the first, two drawings keep one subscription, other screens ignore them", async () => {
  await onCheck({ check_document_file: { verdict: "not_issued" } }, async (tab) => {
    const card = ".check-document .card:first-of-type";
    await tab.evaluate(() => window.__fake.drop("over", undefined, { x: 5, y: 5 }));
    assert.equal(await tab.$eval(card, (c) => c.classList.contains("drag-over")), true);
    await tab.evaluate(() => window.__fake.drop("leave"));
    assert.equal(await tab.$eval(card, (c) => c.classList.contains("drag-over")), false);

    // Drawn a second time: still one answer per drop.
    await tab.evaluate(() => window.__fake.emit("quorvane://app-command", "check-document"));
    await tab.waitForFunction(() => document.querySelectorAll(".toast").length > 0);
    await tab.waitForSelector("section.check-document");
    await tab.evaluate(() => window.__fake.drop("over", undefined, { x: 5, y: 5 }));
    await tab.evaluate(() => window.__fake.drop("drop", ["/a/first.pdf", "/a/second.pdf", "/a/third.pdf"], { x: 5, y: 5 }));
    await tab.waitForSelector(".check-document .card .status-error");
    assert.equal(await tab.$eval(card, (c) => c.classList.contains("drag-over")), false);
    assert.deepEqual(await fileChecks(tab), ["/a/first.pdf"]);
    assert.match(await fileStatus(tab), /^Checked first\.pdf: Not issued from this register: /);

    await tab.evaluate(() => { location.hash = "#/settings"; });
    await tab.waitForFunction(() => !document.querySelector("section.check-document"));
    await tab.evaluate(() => window.__fake.drop("drop", ["/a/elsewhere.pdf"], { x: 5, y: 5 }));
    await idle(tab);
    assert.deepEqual(await fileChecks(tab), ["/a/first.pdf"]);
  });
});

test("a PDF opened by the system is checked on arrival and named in the verdict", async () => {
  await onCheck({ check_document_file: issued }, async (tab) => {
    await tab.evaluate(() => window.__fake.emit("quorvane://open-file", { kind: "check", path: "C:\\Users\\a\\INV-0007.pdf" }));
    await tab.waitForSelector(".check-document .card .status-ok");
    assert.equal(await fileStatus(tab), `Checked INV-0007.pdf: ${issuedText}`);
    assert.deepEqual(await fileChecks(tab), ["C:\\Users\\a\\INV-0007.pdf"]);

    await tab.evaluate(() => window.__fake.fail("check_document_file", "the file is not a PDF"));
    await tab.evaluate(() => window.__fake.drop("drop", ["/a/notes.txt"], { x: 1, y: 1 }));
    await tab.waitForSelector(".check-document .card .status-error");
    assert.equal(await fileStatus(tab), "Could not check notes.txt: the file is not a PDF");
  });
});

test("a slow check answering after a later one is dropped: the verdict shown is the last file's and names it", async () => {
  await onCheck({ check_document_file: { verdict: "not_issued" } }, async (tab) => {
    await tab.evaluate(() => {
      window.__fake.delay("check_document_file", "hold");
      window.__fake.drop("drop", ["/a/slow.pdf"], { x: 1, y: 1 });
    });
    await tab.waitForFunction(() => window.__fake.callsOf("check_document_file").length === 1);
    assert.equal(await fileStatus(tab), "Checking slow.pdf…");
    await tab.evaluate(() => {
      window.__fake.delay("check_document_file", 0);
      window.__fake.drop("drop", ["/a/quick.pdf"], { x: 1, y: 1 });
    });
    await tab.waitForSelector(".check-document .card .status-error");
    const quick = await fileStatus(tab);
    assert.match(quick, /^Checked quick\.pdf: Not issued from this register: /);
    await tab.evaluate((answer) => {
      window.__fake.answer("check_document_file", answer);
      window.__fake.release("check_document_file");
    }, issued);
    await idle(tab);
    assert.equal(await fileStatus(tab), quick);
    assert.deepEqual(await fileChecks(tab), ["/a/slow.pdf", "/a/quick.pdf"]);
  });
});

test("the code card: both fields needed, at most 12 characters, the verdict, a failure", async () => {
  await onCheck({ check_document_code: { verdict: "wrong_code", number_text: "INV-0007" } }, async (tab) => {
    const [number, code] = await tab.$$(".check-document input");
    assert.equal(await code.getAttribute("maxlength"), "12");
    assert.equal(await number.getAttribute("autocomplete"), "off");
    await code.fill("7k3m-q9tx");
    await tab.click(".check-document .card:last-of-type .primary");
    await tab.waitForSelector(".check-document .card:last-of-type .status-error");
    assert.equal(await codeStatus(tab), "Type both the number and the check code, then press Check the code.");
    assert.equal(await number.getAttribute("aria-invalid"), "true");
    assert.equal(await code.getAttribute("aria-invalid"), null);
    assert.equal(await tab.evaluate(() => document.activeElement === document.querySelector(".check-document input")), true);
    assert.equal(await tab.evaluate(() => window.__fake.callsOf("check_document_code").length), 0);

    await number.fill("INV-0007");
    await code.press("Enter");
    await tab.waitForFunction(() => window.__fake.callsOf("check_document_code").length === 1);
    await tab.waitForFunction(() => document.querySelector(".check-document .card:last-of-type .status-box").textContent.startsWith("The code does not"));
    assert.equal(await number.getAttribute("aria-invalid"), null);
    assert.deepEqual(await tab.evaluate(() => window.__fake.callsOf("check_document_code")[0].args), { number: "INV-0007", code: "7k3m-q9tx" });

    await tab.evaluate(() => window.__fake.fail("check_document_code", "database is locked"));
    await tab.click(".check-document .card:last-of-type .primary");
    await tab.waitForFunction(() => document.querySelector(".check-document .card:last-of-type .status-box").textContent.startsWith("Could not"));
    assert.equal(await codeStatus(tab), "Could not run the check: database is locked. Try again; if it keeps failing, restart Quorvane.");
  });
});
