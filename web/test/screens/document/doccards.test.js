// The document screen's cards as components: each drawn from the state it
// is given, inside a container of its own, and reporting what the user did
// by the one bubbling event whose detail is the state's change.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installFakeDom } from "../../fake-dom.js";
import { installTables } from "../../../src/core/text.js";
import { blockFields, interfaceTables } from "../../tables.js";
import { installBlockFields } from "../../../src/core/blockfields.js";

installFakeDom();
installTables(interfaceTables);
register("../../bridge-hook.js", import.meta.url);
const partyCard = await import("../../../src/screens/document/docparty.js");
const headCard = await import("../../../src/screens/document/dochead.js");
const linesCard = await import("../../../src/screens/document/lines.js");
const { fake } = await import("../../node-bridge.js");
const { documentChangeEvent } = await import("../../../src/screens/document/docfields.js");
const detailsCard = await import("../../../src/screens/document/docdetails.js");
const { documentFieldPlan, draftFromFields } = await import("../../../src/screens/document/docrules.js");

const draft = { id: "d-1", status: "draft", purpose: "sales", doc_type_id: "t-1", issue_date: "2026-03-02", party: { name: "" } };

// A screen's root with a card mounted in it, and every change the card
// reported up to it.
function mounted(card, screen) {
  const root = document.createElement("div");
  const reported = [];
  root.addEventListener(documentChangeEvent, (event) => reported.push(event.detail));
  const handle = card.mount(root, screen);
  return { root, handle, reported };
}

// The same for a card that reads the back end before it draws.
async function mountedAsync(card, service) {
  const made = mounted(card, service);
  return { ...made, handle: await made.handle };
}

const visible = (element) => {
  for (let at = element; at; at = at.parentElement) if (at.hidden) return false;
  return true;
};
const buttonNamed = (root, text) => root.querySelectorAll("button").find((b) => b.textContent === text);

test("the party card draws the link, the results and a final document from the state, and reports a pick", () => {
  let autosaves = 0;
  const screen = {
    plan: { partyHeading: null, partyFields: null }, isDraft: true, type: null, state: { doc: draft, partyId: null, foundParties: [] },
    profile: { id: "p-1", display_name: "North", currency: "EUR" }, scheduleAutosave: () => { autosaves += 1; },
  };
  const { root, handle, reported } = mounted(partyCard, screen);
  const stateText = root.querySelector("span.note");
  const oneOff = buttonNamed(root, "Use a one-off party instead");
  assert.equal(stateText.textContent, "One-off party (not saved).");
  assert.equal(visible(oneOff), false);

  const acme = {
    id: "party-7", name: "Acme", default_due_terms: 45, default_currency: "USD", email: "a@acme.test",
    address: { line1: " 1 Quay ", line2: "", city: "Porto" },
  };
  handle.update({ ...screen.state, partyId: "party-3", foundParties: [acme] });
  assert.equal(stateText.textContent, "Saved party picked.");
  assert.equal(visible(oneOff), true);
  const links = root.querySelectorAll("a[data-party-at]");
  assert.deepEqual(links.map((link) => link.textContent), ["Acme"]);

  oneOff.click();
  assert.deepEqual(reported.pop(), { partyId: null, partyTerms: null });
  assert.equal(autosaves, 1);

  screen.state = { ...screen.state, foundParties: [acme] };
  links[0].click();
  assert.deepEqual(reported.pop(), {
    partyId: "party-7", partyTerms: 45, foundParties: [], partyPick: { currency: "USD" },
    pickedHidden: { name: "Acme", address: "1 Quay\nPorto", email: "a@acme.test", phone: "", tax_id: "" },
  });
  assert.deepEqual(handle.collect(), { name: "Acme", address: "1 Quay\nPorto", email: "a@acme.test", phone: "", tax_id: "" });
  assert.equal(autosaves, 2);

  handle.update({ ...screen.state, readOnly: true });
  assert.equal(visible(root.querySelector("ul.party-pick-results")), false);
  assert.equal(visible(root.querySelector("div.party-state")), false);
});

test("the head draws the heading, status, check code and save line from the state, and asks for the preview", () => {
  const issued = { ...draft, status: "issued", number_text: "INV-0042" };
  const screen = { state: { doc: draft, readOnly: false, issueEnabled: true }, isDraft: true, typeName: "Invoice", profile: { display_name: "North" } };
  const { root, handle, reported } = mounted(headCard, screen);
  handle.update({ ...screen.state, saveReport: { kind: "failed", reason: "Could not save: no." } });
  assert.match(root.querySelector(".autosave-slot").textContent, /^Could not save: no\. /);

  buttonNamed(root, "Preview").click();
  assert.deepEqual(reported.pop(), { request: { name: "preview" } });
  handle.update({ ...screen.state, issueEnabled: false });
  assert.equal(buttonNamed(root, "Issue document").disabled, true);

  handle.update({ doc: issued, derived: "paid", readOnly: true, checkCode: "K7Q2" });
  assert.equal(root.querySelector("h2").textContent, "Document INV-0042");
  assert.equal(root.querySelector(".status-pill").textContent.includes("Paid"), true);
  assert.match(root.querySelector(".check-code").textContent, /K7Q2/);
  assert.equal(visible(root.querySelector(".page-actions")), false);
  assert.equal(document.activeElement, root.querySelector("h2"), "a draft just issued gives its heading the focus");
});

test("the lines card alone: its rows collected as texts, the refused fields marked from the state, a final document read as printed", async () => {
  const lines = [
    { id: "l-1", description: "Design", qty: 200, unit: "h", unit_price: 125000, tax_rate: 20000 },
    { id: "l-2", description: "Travel", qty: 100, unit: "", unit_price: 4000, tax_rate: 0 },
  ];
  const doc = { ...draft, currency: "EUR", lines };
  fake.answer("format_line_amounts", [
    { qty: "2", unit_price: "12.50", tax_rate: "20", discount: null },
    { qty: "1", unit_price: "0.40", tax_rate: "0", discount: null },
  ]);
  fake.answer("currency_digits", 2);
  let autosaves = 0;
  const service = Object.freeze({
    state: { doc, lineErrors: [], readOnly: false }, plan: { showsLines: true }, catalog: [], profile: { id: "p-1" },
    scheduleAutosave: () => { autosaves += 1; }, currencyText: () => "EUR",
  });
  const { root, handle, reported } = await mountedAsync(linesCard, service);
  const boxes = (name) => root.querySelectorAll("input").filter((box) => box.id.endsWith(`-${name}`));
  assert.deepEqual(boxes("qty").map((box) => box.value), ["2", "1"]);

  boxes("discount")[1].value = "10%";
  const { lineRows } = handle.collect();
  assert.deepEqual(lineRows.values.map((row) => [row.id, row.description, row.unit]), [["l-1", "Design", "h"], ["l-2", "Travel", ""]]);
  assert.equal(lineRows.texts.length, 2);
  assert.equal(root.querySelectorAll("select")[1].value, "rate", "a discount typed as a percentage is a rate");

  // The screen's parse refused the second line's price; the next parse refused nothing.
  const refused = [{ line: 1, field: "unit_price", message: "is not a number" }];
  handle.update({ ...service.state, lineErrors: refused });
  assert.deepEqual(boxes("unitPrice").map((box) => box.getAttribute("aria-invalid")), [null, "true"]);
  handle.update({ ...service.state, lineErrors: [] });
  assert.deepEqual(boxes("unitPrice").map((box) => box.getAttribute("aria-invalid")), [null, null]);

  buttonNamed(root, "Add line").click();
  assert.equal(autosaves, 1);
  assert.equal(boxes("qty").length, 3);

  handle.update({ ...service.state, doc: { ...doc, status: "issued" }, readOnly: true });
  assert.deepEqual(root.querySelectorAll("div.line-text").map((text) => text.textContent), ["Design", "Travel", ""]);
  assert.equal(buttonNamed(root, "Add line").disabled, true);
  assert.deepEqual(reported, [], "the grid changes no state of the screen's");
});

test("the details card draws, reads and hides a box for a value the vocabulary lists and the page's code does not name", (t) => {
  installBlockFields({ ...blockFields, boxes: [...blockFields.boxes, { name: "delivery_date", format: "date" }] });
  const texts = { "document.field.delivery_date": "Delivery date", "document.hint.delivery_date": "When the goods arrive." };
  installTables({ ...interfaceTables, en: { ...interfaceTables.en, ...texts } });
  t.after(() => {
    installBlockFields(blockFields);
    installTables(interfaceTables);
  });
  const printed = (delivery) => ({ fields: { due_date: true, delivery_date: delivery }, signature: false });
  const card = (doc, delivery) => {
    const service = {
      plan: documentFieldPlan(doc, null, false, printed(delivery)), state: { doc }, profile: { date_style: "ymd" },
      isDraft: true, signers: [], scheduleAutosave: () => {},
    };
    const { root, handle } = mounted(detailsCard, service);
    const labels = root.querySelectorAll("label.field").map((label) => label.querySelector("span").textContent);
    const box = root.querySelectorAll("label.field").find((label) => label.querySelector("span").textContent === "Delivery date");
    return { labels, box: box?.querySelector("input"), hint: box?.querySelector(".field-hint")?.textContent, handle };
  };

  // Printed: a date box among the dates, with its own texts, read into the draft.
  const shown = card({ ...draft, party: { name: "A" } }, true);
  assert.deepEqual(shown.labels.slice(0, 6), ["Issue date", "Supply date", "Due date", "Valid until", "Delivery date", "Reference"]);
  assert.equal(shown.hint, "When the goods arrive.");
  shown.box.value = "2026-03-09";
  shown.box.dispatchEvent(new Event("input", { bubbles: true }));
  const sent = draftFromFields(draft, shown.handle.collect(), [], undefined);
  assert.equal(sent.delivery_date, "2026-03-09");

  // Not printed: no box, and the draft keeps what it held; a value held keeps its box, said to be unprinted.
  const hidden = card(draft, false);
  assert.equal(hidden.box, undefined);
  assert.equal("delivery_date" in draftFromFields({ ...draft, delivery_date: "2026-01-02" }, hidden.handle.collect(), [], undefined), true);
  const held = card({ ...draft, delivery_date: "2026-01-02" }, false);
  assert.equal(held.box.value, "2026-01-02");
  assert.equal(held.hint, "Kept with the document; this layout does not print it.");
});
