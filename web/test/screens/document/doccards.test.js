// The document screen's cards as components: each drawn from the state it
// is given, inside a container of its own, and reporting what the user did
// by the one bubbling event whose detail is the state's change.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installFakeDom } from "../../fake-dom.js";
import { installTables } from "../../../src/core/text.js";
import { interfaceTables } from "../../tables.js";

installFakeDom();
installTables(interfaceTables);
register("../../bridge-hook.js", import.meta.url);
const partyCard = await import("../../../src/screens/document/docparty.js");
const headCard = await import("../../../src/screens/document/dochead.js");
const { documentChangeEvent } = await import("../../../src/screens/document/docfields.js");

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
