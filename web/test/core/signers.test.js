import assert from "node:assert/strict";
import test from "node:test";

import {
  documentSignerChoice,
  documentSignerName,
  signerLabel,
  signerOptions,
  signerOrDefault,
} from "../../src/core/signers.js";
import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import { interfaceTables } from "../tables.js";

installTables(interfaceTables);
setCurrentLanguage("en");

const ana = { id: "S1", name: "Ana Ruiz", title: "Director", sort_order: 0 };
const ben = { id: "S2", name: " Ben ", sort_order: 1 };
const signers = [ana, ben];

test("signerLabel joins a trimmed name and title, and names the unnamed", () => {
  const cases = [
    [{ name: " Ana ", title: " Director " }, "Ana, Director"],
    [{ name: "Ana", title: "  " }, "Ana"],
    [{ name: "", title: "Director" }, "Unnamed signer, Director"],
    [{ name: " " }, "Unnamed signer"],
    [{}, "Unnamed signer"],
  ];
  for (const [signer, label] of cases) assert.equal(signerLabel(signer), label);
});

test("signerOrDefault falls back to the first signer, then to none", () => {
  assert.equal(signerOrDefault(signers, "S2"), ben);
  assert.equal(signerOrDefault(signers, "gone"), ana);
  assert.equal(signerOrDefault(signers, null), ana);
  assert.equal(signerOrDefault([], "S1"), undefined);
});

test("signerOptions marks the first as the default", () => {
  assert.deepEqual(signerOptions(signers), [
    { value: "S1", text: "Ana Ruiz, Director (default)" },
    { value: "S2", text: "Ben" },
  ]);
  assert.deepEqual(signerOptions([]), []);
});

test("a draft names its chosen signer, or the default once that one is removed", () => {
  assert.equal(documentSignerName({ status: "draft", signer_id: "S2" }, signers), "Ben");
  assert.equal(documentSignerName({ status: "draft", signer_id: "removed" }, signers), "Ana Ruiz");
  assert.equal(documentSignerName({ status: "draft" }, []), "");
  assert.deepEqual(documentSignerChoice({ status: "draft", signer_id: "removed" }, signers), {
    options: signerOptions(signers),
    selected: "S1",
  });
  assert.equal(documentSignerChoice({ status: "draft", signer_id: "S1" }, []), undefined);
});

test("an issued document offers only its frozen signer, even one since removed", () => {
  const issued = { status: "issued", signer_id: "S1", issuer: { signer: { id: "S9", name: " Old Hand ", title: "Founder" } } };
  assert.equal(documentSignerName(issued, signers), "Old Hand");
  assert.deepEqual(documentSignerChoice(issued, signers), {
    options: [{ value: "S9", text: "Old Hand, Founder" }],
    selected: "S9",
  });
  const unsigned = { status: "void", issuer: {} };
  assert.equal(documentSignerName(unsigned, signers), "");
  assert.equal(documentSignerChoice(unsigned, signers), undefined);
});
