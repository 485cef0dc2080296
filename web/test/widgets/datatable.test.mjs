// The shared data table in chromium: its names, its openable rows (click,
// Enter, the link cell) and the controls inside a row that keep their own
// clicks.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../harness/page.js";

let harness;
let page;
before(async () => {
  harness = await openHarness();
  page = await harness.newPage();
});
after(async () => {
  await page?.context.close();
  await harness?.close();
});

test("rows open on click, on Enter and by the link, but not from a control inside them", async () => {
  const { tab } = page;
  await tab.evaluate(() => {
    const { dataTable, tableActions } = window.__page.datatable;
    window.__opened = [];
    const rows = [{ n: "INV-1", total: "EUR 1.00", hot: true }, { n: "INV-2", total: "EUR 2.00" }];
    const host = document.createElement("div");
    host.id = "host";
    const button = (row) => {
      const b = document.createElement("button");
      b.type = "button";
      b.textContent = `Act ${row.n}`;
      return tableActions(b);
    };
    host.append(dataTable({
      label: "Some documents",
      rows,
      columns: [
        { header: "Total", cell: (row) => row.total, numeric: true },
        { header: "Number", cell: (row) => row.n, link: true },
        { header: "Actions", cell: button },
      ],
      onOpen: (row) => window.__opened.push(row.n),
      openTip: "Open this document",
      rowClass: (row) => (row.hot ? "just-saved" : undefined),
    }));
    host.append(dataTable({ label: "Plain", rows, columns: [{ header: "Number", cell: (row) => row.n }] }));
    document.body.append(host);
  });
  const shape = await tab.evaluate(() => {
    const [table, plain] = document.querySelectorAll("#host .table-wrap > table.data-table");
    const rows = [...table.tBodies[0].rows];
    return {
      label: table.getAttribute("aria-label"),
      heads: [...table.tHead.rows[0].cells].map((th) => [th.textContent, th.scope, th.className]),
      classes: rows.map((tr) => tr.className),
      tab: rows.map((tr) => tr.tabIndex),
      tip: rows[0].title,
      links: rows.map((tr) => tr.cells[1].querySelector("a")?.getAttribute("href")),
      numeric: rows[0].cells[0].className,
      plainRow: [plain.tBodies[0].rows[0].className, plain.tBodies[0].rows[0].tabIndex, plain.querySelector("a")],
    };
  });
  assert.deepEqual(shape, {
    label: "Some documents",
    heads: [["Total", "col", "num"], ["Number", "col", ""], ["Actions", "col", ""]],
    classes: ["just-saved row-link", "row-link"],
    tab: [0, 0],
    tip: "Open this document",
    links: ["#", "#"],
    numeric: "num",
    plainRow: ["", -1, null],
  });

  const hashBefore = await tab.evaluate(() => location.hash);
  await tab.click("#host tbody tr:nth-child(1) td.num");
  await tab.click("#host tbody tr:nth-child(2) a");
  await tab.click("#host tbody tr:nth-child(1) .table-actions button");
  await tab.focus("#host tbody tr:nth-child(2)");
  await tab.keyboard.press("Enter");
  await tab.focus("#host tbody tr:nth-child(1) .table-actions button");
  await tab.keyboard.press("Enter");
  assert.deepEqual(await tab.evaluate(() => window.__opened), ["INV-1", "INV-2", "INV-2"]);
  assert.equal(await tab.evaluate(() => location.hash), hashBefore, "the link's address is not followed");
});
