import assert from "node:assert/strict";
import { webcrypto } from "node:crypto";
import { register } from "node:module";
import test from "node:test";

register("../bridge-hook.js", import.meta.url);
const client = await import("../../src/core/client.js");
const { fake } = await import("../node-bridge.js");
const { default: commandTable } = await import("../../src/core/commands.generated.js");
const { frameRefusal } = await import("../fake-bridge.js");

const camelName = (command) => command.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());

test("each command's function, named after it, sends exactly the keys its caller names", async () => {
  const { commands } = commandTable();
  for (const name of Object.keys(commands)) fake.answer(name, 1);
  for (const [command, { keys }] of Object.entries(commands)) {
    const fn = camelName(command);
    assert.equal(typeof client[fn], "function", fn);
    // A distinct value per key: one sent under another key shows. A batch
    // list is read from one source, the other sent as null.
    const args = Object.fromEntries(keys.map((key) => [key, `${key}-value`]));
    if (command === "read_batch_list") args.text = null;
    fake.calls.length = 0;
    await client[fn](args);
    assert.deepEqual(fake.calls, [{ name: command, args }], fn);
    assert.equal(frameRefusal(command, args), null, fn);
  }
});

test("every function a page module imports from the client exists", async () => {
  const { readFileSync } = await import("node:fs");
  const { relative } = await import("node:path");
  const { sourceFiles, srcDir } = await import("../tables.js");
  const imports = /import\s*\{([^}]*)\}\s*from\s*"(?:\.\.?\/)+(?:core\/)?client\.js"/g;
  let seen = 0;
  for (const file of sourceFiles()) {
    for (const [, names] of readFileSync(file, "utf8").matchAll(imports)) {
      for (const name of names.split(",").map((n) => n.trim().split(/\s+as\s+/)[0]).filter(Boolean)) {
        assert.ok(name in client, `${relative(srcDir, file)} imports ${name}, which the client does not export`);
        seen += 1;
      }
    }
  }
  assert.ok(seen > 0, "no module imports the client: the pattern no longer matches");
});

test("the page's own additions: defaults for keys left out, null where the program takes it", async () => {
  const { commands } = commandTable();
  for (const name of Object.keys(commands)) fake.answer(name, 1);
  const layout = { blocks: [] };
  const cases = [
    // An image is never made transparent unless a caller asks.
    [() => client.importImage({ profileId: "p1", kind: "logo", path: "/x.png" }), "import_image",
      { profileId: "p1", kind: "logo", path: "/x.png", whiteTransparent: false }],
    [() => client.importSignerImage({ signerId: "s1", path: "/s.png" }), "import_signer_image",
      { signerId: "s1", path: "/s.png", whiteTransparent: false }],
    // A list without a filter lists everything; null is no filter either.
    [() => client.listDocuments({ profileId: "p1" }), "list_documents", { profileId: "p1", filter: {} }],
    [() => client.listDocuments({ profileId: "p1", filter: null }), "list_documents", { profileId: "p1", filter: {} }],
    [() => client.listDocumentRows({ profileId: "p1", filter: { query: "x" } }), "list_document_rows",
      { profileId: "p1", filter: { query: "x" }, limit: null }],
    [() => client.saveDraft({ document: { id: "d1" } }), "save_draft", { document: { id: "d1" }, partyId: null, lineTexts: null }],
    [() => client.presetLayout({ builtin: "blank", lang: "ar" }), "preset_layout", { builtin: "blank", paper: null, lang: "ar" }],
    [() => client.renderPreview({ typeId: "t1", layoutOverride: layout, pages: "first" }), "render_preview",
      { typeId: "t1", documentId: null, layoutOverride: layout, pages: "first" }],
    // Every key may be left out, so may the object.
    [() => client.readBatchList({ path: "/rows.csv" }), "read_batch_list", { path: "/rows.csv", text: null }],
    [() => client.chooseDocsFolder(), "choose_docs_folder", {}],
  ];
  for (const [call, command, sent] of cases) {
    fake.calls.length = 0;
    await call();
    assert.deepEqual(fake.calls, [{ name: command, args: sent }], command);
  }
});

test("a reordered table line changes nothing a caller sends", async () => {
  // What the generator writes for `save_pdf_as` with its two keys swapped:
  // the caller names them, so each value keeps its key.
  const { readFileSync } = await import("node:fs");
  const generated = readFileSync(new URL("../../src/core/commands.generated.js", import.meta.url), "utf8");
  const line = generated.split("\n").find((l) => l.startsWith("export const savePdfAs = "));
  assert.match(line, /\(\{ source, dest \}\) => invokeCommand\("save_pdf_as", \{ source, dest \}\)/);
  const swapped = line.replaceAll("source, dest", "dest, source").replace("export const savePdfAs = ", "return ");
  const sent = [];
  const savePdfAs = new Function("invokeCommand", swapped)((name, args) => sent.push({ name, args }));
  fake.answer("save_pdf_as", "/b.pdf");
  fake.calls.length = 0;
  await client.savePdfAs({ source: "/a.pdf", dest: "/b.pdf" });
  await savePdfAs({ source: "/a.pdf", dest: "/b.pdf" });
  assert.deepEqual([...fake.calls, ...sent], [
    { name: "save_pdf_as", args: { source: "/a.pdf", dest: "/b.pdf" } },
    { name: "save_pdf_as", args: { dest: "/b.pdf", source: "/a.pdf" } },
  ]);
});

test("three answers of null reach the caller as absent", async () => {
  const calls = [
    ["get_document_party_id", () => client.getDocumentPartyId({ id: "x" })],
    ["currency_digits", () => client.currencyDigits({ code: "XXX" })],
    ["choose_docs_folder", () => client.chooseDocsFolder()],
  ];
  for (const [command, call] of calls) {
    fake.answer(command, null);
    assert.equal(await call(), undefined, command);
  }
  fake.answer("get_ui_setting", null);
  assert.equal(await client.getUiSetting({ key: "ui_language" }), null);
  fake.answer("currency_digits", 0);
  assert.equal(await client.currencyDigits({ code: "JPY" }), 0);
});

test("the fake frame refuses what the real one would", async () => {
  // An unknown command and a missing key are refused in the frame's words,
  // and a null key with the frame's key and command (the frame then names
  // the type it expected); the generated table carries the frame's words,
  // and its generator holds every command to them. An unknown key and a list
  // with both or neither source are refused by the fake alone: the frame
  // passes them on, and the page sends neither.
  const refusals = [
    ["no_such_command", {}, "command `no_such_command` not found"],
    ["get_document", {}, "invalid args `id` for command `get_document`: command get_document missing required key id"],
    ["get_document", { id: null }, "invalid args `id` for command `get_document`: invalid type: null, expected a value"],
    ["get_document", { id: "d", extra: 1 }, "invalid args `extra` for command `get_document`: unknown key extra"],
    ["read_batch_list", { path: null, text: null }, "invalid args for command `read_batch_list`: give exactly one of `path` and `text`"],
  ];
  for (const [name, args, text] of refusals) {
    await assert.rejects(fake.bridge.invokeCommand(name, args), (error) => error.message === text && error.kind === null, name);
  }
  // A refusal the test gives rejects as the real bridge does: its text and
  // its kind.
  fake.fail("get_profile", "not found", "NotFound");
  await assert.rejects(client.getProfile({ id: "p" }), (error) => error.message === "not found" && error.kind === "NotFound");
  fake.reset("get_profile");
});

test("new ids are lower-case version-4 UUIDs", async () => {
  // Node 18 has no global crypto; the web view and Node 20 do.
  globalThis.crypto ??= webcrypto;
  const ids = new Set(Array.from({ length: 50 }, () => client.newId()));
  assert.equal(ids.size, 50);
  for (const id of ids) assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
});

test("the fake cuts a records page from the whole list: filters, order with empty values last, and the stretch asked", async () => {
  const { documentRow, rowList, rowRecord, recordsProfileId, invoiceTypeId } = await import("../records-rows.js");
  const { addDaysText } = await import("../../src/core/dates.js");
  const inDays = (days) => addDaysText(new Date(), days);
  const rows = [
    documentRow({ id: "a", number_text: "INV-10", party: { name: "bee" }, issue_date: "2026-01-03", valid_until: inDays(5) }),
    documentRow({ id: "b", number_text: "INV-9", party: { name: "" }, issue_date: "2026-01-02" }),
    documentRow({ id: "c", status: "draft", number_text: undefined, party: { name: "Bée" }, issue_date: "2026-01-02" }),
    documentRow({ id: "d", number_text: "inv-11", party: { name: "Alpha" }, issue_date: "2026-01-01", valid_until: inDays(200) }),
  ];
  for (const name of ["list_document_page", "list_document_rows", "list_types", "list_signers"]) fake.reset(name);
  fake.installFixtures([{ name: "page", answers: [
    { cmd: "list_document_rows", args: { profileId: recordsProfileId, filter: {} }, result: rowList(rows.map(rowRecord)) },
    { cmd: "list_types", result: [{ id: invoiceTypeId, name: "Invoice" }] },
    { cmd: "list_signers", result: [] },
  ] }]);
  const ids = async (page) => {
    const answer = await client.listDocumentPage({ profileId: recordsProfileId, page: { offset: 0, limit: 10, draftNumber: "Draft", ...page } });
    return [answer.total, answer.first, answer.page.rows.map((row) => row[0]).join("")];
  };
  const cases = [
    [{}, [4, 0, "abcd"]],
    // Case and accents alike keep list order; the empty party is last either way.
    [{ sort: "party", direction: "asc" }, [4, 0, "dacb"]],
    [{ sort: "party", direction: "desc" }, [4, 0, "acdb"]],
    // Numbers inside texts by value; a draft by the text asked for it.
    [{ sort: "number", direction: "asc" }, [4, 0, "cbad"]],
    [{ sort: "issue", direction: "desc", offset: 1, limit: 2 }, [4, 1, "bc"]],
    [{ sort: "issue", direction: "desc", limit: 3, fromEnd: true }, [4, 1, "bcd"]],
    [{ sort: "status", direction: "asc" }, [4, 0, "cabd"]],
    [{ issuedOnly: true }, [3, 0, "abd"]],
    [{ expiringUntil: inDays(30) }, [1, 0, "a"]],
  ];
  for (const [page, expected] of cases) assert.deepEqual(await ids(page), expected, JSON.stringify(page));
});
