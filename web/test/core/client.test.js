import assert from "node:assert/strict";
import { webcrypto } from "node:crypto";
import { register } from "node:module";
import test from "node:test";

register("../bridge-hook.js", import.meta.url);
const client = await import("../../src/core/client.js");
const { fake } = await import("../node-bridge.js");
const { default: commandTable } = await import("../../src/core/commands.generated.js");
const { frameRefusal } = await import("../fake-bridge.js");

const doc = { id: "d1" };
const layout = { blocks: [] };

// [function, its arguments, the command, the argument object it must send]
const cases = [
  ["appBootstrap", [], "app_bootstrap", {}],
  ["openedFiles", [], "opened_files", {}],
  ["securityState", [], "security_state", {}],
  ["unlockPin", ["123456"], "unlock_pin", { pin: "123456" }],
  ["unlockBiometric", [], "unlock_biometric", {}],
  ["forgotPin", ["654321"], "forgot_pin", { newPin: "654321" }],
  ["setPin", ["111111"], "set_pin", { pin: "111111" }],
  ["clearPin", [], "clear_pin", {}],
  ["setBiometric", [true], "set_biometric", { enabled: true }],
  ["keepInTray", [], "keep_in_tray", {}],
  ["hideMainWindow", [], "hide_main_window", {}],
  ["getUiSetting", ["ui_language"], "get_ui_setting", { key: "ui_language" }],
  ["setUiSetting", ["close_choice", "tray"], "set_ui_setting", { key: "close_choice", value: "tray" }],
  ["systemLocale", [], "system_locale", {}],
  ["getMarkSentAfterShare", [], "get_mark_sent_after_share", {}],
  ["setMarkSentAfterShare", [false], "set_mark_sent_after_share", { on: false }],
  ["markFirstRunSeen", [], "mark_first_run_seen", {}],
  ["loadSampleLetterhead", [], "load_sample_letterhead", {}],
  ["licencesText", [], "licences_text", {}],
  ["listProfiles", [false], "list_profiles", { includeArchived: false }],
  ["getProfile", ["p1"], "get_profile", { id: "p1" }],
  ["saveProfile", [{ id: "p1" }], "save_profile", { profile: { id: "p1" } }],
  ["setActiveProfile", ["p1"], "set_active_profile", { profileId: "p1" }],
  ["importImage", ["p1", "logo", "/x.png"], "import_image", { profileId: "p1", kind: "logo", path: "/x.png", whiteTransparent: false }],
  ["profileMarks", ["p1"], "profile_marks", { profileId: "p1" }],
  ["listSigners", ["p1"], "list_signers", { profileId: "p1" }],
  ["saveSigner", [{ id: "s1" }], "save_signer", { signer: { id: "s1" } }],
  ["deleteSigner", ["s1"], "delete_signer", { signerId: "s1" }],
  ["makeDefaultSigner", ["s1"], "make_default_signer", { signerId: "s1" }],
  ["importSignerImage", ["s1", "/s.png"], "import_signer_image", { signerId: "s1", path: "/s.png", whiteTransparent: false }],
  ["listTypes", ["p1", true], "list_types", { profileId: "p1", includeArchived: true }],
  ["missingBuiltinTypes", ["p1"], "missing_builtin_types", { profileId: "p1" }],
  ["addMissingBuiltinTypes", ["p1"], "add_missing_builtin_types", { profileId: "p1" }],
  ["getType", ["t1"], "get_type", { id: "t1" }],
  ["saveType", [{ id: "t1" }], "save_type", { docType: { id: "t1" } }],
  ["presetLayout", ["invoice", "A4", "fr"], "preset_layout", { builtin: "invoice", paper: "A4", lang: "fr" }],
  ["presetLayout", ["blank", undefined, "ar"], "preset_layout", { builtin: "blank", paper: null, lang: "ar" }],
  ["labelSet", ["ar"], "label_set", { lang: "ar" }],
  ["saveParty", [{ id: "y" }], "save_party", { party: { id: "y" } }],
  ["archiveParty", ["y", true], "archive_party", { id: "y", archived: true }],
  ["searchParties", ["p1", "ac", false], "search_parties", { profileId: "p1", query: "ac", includeArchived: false }],
  ["listCatalog", ["p1"], "list_catalog", { profileId: "p1" }],
  ["saveCatalogLine", [{ id: "c" }], "save_catalog_line", { line: { id: "c" } }],
  ["deleteCatalogLine", ["c"], "delete_catalog_line", { id: "c" }],
  ["newDocument", ["p1", "t1"], "new_document", { profileId: "p1", typeId: "t1" }],
  ["saveDraft", [doc], "save_draft", { document: doc, partyId: null }],
  ["saveDraft", [doc, "y"], "save_draft", { document: doc, partyId: "y" }],
  ["getDocument", ["d1"], "get_document", { id: "d1" }],
  ["deleteDocument", ["d1"], "delete_document", { id: "d1" }],
  ["getDocumentPartyId", ["d1"], "get_document_party_id", { id: "d1" }],
  ["duplicateDocument", ["d1"], "duplicate_document", { id: "d1", targetTypeId: null }],
  ["duplicateDocument", ["d1", "t2"], "duplicate_document", { id: "d1", targetTypeId: "t2" }],
  ["listDocuments", ["p1"], "list_documents", { profileId: "p1", filter: {} }],
  ["listDocuments", ["p1", { status: "paid" }], "list_documents", { profileId: "p1", filter: { status: "paid" } }],
  ["listDocumentRows", ["p1", { query: "x" }], "list_document_rows", { profileId: "p1", filter: { query: "x" }, limit: null }],
  ["listDocumentRows", ["p1", {}, 40], "list_document_rows", { profileId: "p1", filter: {}, limit: 40 }],
  ["listDocumentBriefs", ["p1"], "list_document_briefs", { profileId: "p1" }],
  ["listLatestDocuments", ["p1", 5], "list_latest_documents", { profileId: "p1", count: 5 }],
  ["listCreditCandidates", ["p1", "EUR", "cn"], "list_credit_candidates", { profileId: "p1", currency: "EUR", creditNoteId: "cn" }],
  ["listLinkedCreditNotes", ["p1", "d1"], "list_linked_credit_notes", { profileId: "p1", documentId: "d1" }],
  ["setStatus", ["d1", "sent"], "set_status", { id: "d1", to: "sent" }],
  ["voidDocument", ["d1", "typo"], "void_document", { id: "d1", reason: "typo" }],
  ["linkCreditNote", ["d2", "d1"], "link_credit_note", { id: "d2", originalId: "d1" }],
  ["addPayment", [{ id: "pay" }], "add_payment", { payment: { id: "pay" } }],
  ["deletePayment", ["pay"], "delete_payment", { id: "pay" }],
  ["listPayments", ["d1"], "list_payments", { documentId: "d1" }],
  ["documentBalance", ["d1"], "document_balance", { id: "d1" }],
  ["homeSummary", ["p1"], "home_summary", { profileId: "p1" }],
  ["homeOverview", ["p1"], "home_overview", { profileId: "p1", limit: null }],
  ["homeOverview", ["p1", 100], "home_overview", { profileId: "p1", limit: 100 }],
  ["parseLineAmounts", ["EUR", []], "parse_line_amounts", { currency: "EUR", lines: [] }],
  ["formatLineAmounts", ["EUR", []], "format_line_amounts", { currency: "EUR", lines: [] }],
  ["currencyDigits", ["JPY"], "currency_digits", { code: "JPY" }],
  ["renderPreview", ["t1", null, null, "first"], "render_preview", { typeId: "t1", documentId: null, layoutOverride: null, pages: "first" }],
  ["renderPreview", ["t1", "d1", layout, "all"], "render_preview", { typeId: "t1", documentId: "d1", layoutOverride: layout, pages: "all" }],
  ["issueDocument", ["d1"], "issue_document", { id: "d1" }],
  ["regeneratePdf", ["d1"], "regenerate_pdf", { id: "d1" }],
  ["checkIssuedPdf", ["d1"], "check_issued_pdf", { id: "d1" }],
  ["printPdf", ["/a.pdf", "A"], "print_pdf", { path: "/a.pdf", title: "A" }],
  ["openPdf", ["/a.pdf"], "open_pdf", { path: "/a.pdf" }],
  ["revealPdf", ["/a.pdf"], "reveal_pdf", { path: "/a.pdf" }],
  ["savePdfAs", ["/a.pdf", "/b.pdf"], "save_pdf_as", { source: "/a.pdf", dest: "/b.pdf" }],
  ["sharePdf", ["/a.pdf", "A"], "share_pdf", { path: "/a.pdf", title: "A" }],
  ["openDocsFolder", ["p1"], "open_docs_folder", { profileId: "p1" }],
  ["chooseDocsFolder", [], "choose_docs_folder", {}],
  ["documentCheckCode", ["d1"], "document_check_code", { documentId: "d1" }],
  ["checkDocumentCode", ["INV-1", "ABCD"], "check_document_code", { number: "INV-1", code: "ABCD" }],
  ["checkDocumentFile", ["/a.pdf"], "check_document_file", { path: "/a.pdf" }],
  ["rangeSummary", ["p1", "2024-01-01", "2024-12-31"], "range_summary", { profileId: "p1", from: "2024-01-01", to: "2024-12-31" }],
  ["rangeSummaryCsv", ["p1", "a", "b"], "range_summary_csv", { profileId: "p1", from: "a", to: "b" }],
  ["rangeSummaryPdf", ["p1", "a", "b"], "range_summary_pdf", { profileId: "p1", from: "a", to: "b" }],
  ["registerPdf", ["p1", "a", "b"], "register_pdf", { profileId: "p1", from: "a", to: "b", typeId: null }],
  ["partyStatementPdf", ["p1", "y"], "party_statement_pdf", { profileId: "p1", partyId: "y" }],
  ["exportPack", [["p1"], "/o.cvpack"], "export_pack", { profileIds: ["p1"], dest: "/o.cvpack" }],
  ["exportSetup", [["p1"], "/o.cvsetup"], "export_setup", { profileIds: ["p1"], dest: "/o.cvsetup" }],
  ["inspectImport", ["/o.cvpack"], "inspect_import", { path: "/o.cvpack" }],
  ["applyImport", ["/o.cvpack", { t1: "device" }], "apply_import", { path: "/o.cvpack", resolutions: { t1: "device" } }],
  ["readBatchList", [null, "a,b"], "read_batch_list", { path: null, text: "a,b" }],
  ["readBatchList", ["/rows.csv"], "read_batch_list", { path: "/rows.csv", text: null }],
  ["checkBatch", [[]], "check_batch", { rows: [] }],
  ["previewBatchRow", ["t1", {}], "preview_batch_row", { typeId: "t1", row: {}, signerId: null }],
  ["issueBatch", ["t1", [], "s1"], "issue_batch", { typeId: "t1", rows: [], signerId: "s1" }],
  ["recurringSweep", [], "recurring_sweep", {}],
];

test("each client function sends its command with the program's keys", async () => {
  for (const name of Object.keys(commandTable().commands)) fake.answer(name, 1);
  for (const [fn, args, command, sent] of cases) {
    assert.equal(typeof client[fn], "function", fn);
    fake.calls.length = 0;
    await client[fn](...args);
    assert.deepEqual(fake.calls, [{ name: command, args: sent }], fn);
    assert.equal(frameRefusal(command, sent), null, fn);
  }
  const exported = Object.entries(client).filter(([, v]) => typeof v === "function").map(([k]) => k);
  for (const [fn] of cases) assert.ok(exported.includes(fn), fn);
});

test("three answers of null reach the caller as absent", async () => {
  for (const [fn, command] of [["getDocumentPartyId", "get_document_party_id"], ["currencyDigits", "currency_digits"], ["chooseDocsFolder", "choose_docs_folder"]]) {
    fake.answer(command, null);
    assert.equal(await client[fn]("x"), undefined, fn);
  }
  fake.answer("get_ui_setting", null);
  assert.equal(await client.getUiSetting("ui_language"), null);
  fake.answer("currency_digits", 0);
  assert.equal(await client.currencyDigits("JPY"), 0);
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
    await assert.rejects(fake.bridge.invokeCommand(name, args), (error) => error === text, name);
  }
  fake.fail("get_profile", "not found");
  await assert.rejects(client.getProfile("p"), (error) => error === "not found");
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
    const answer = await client.listDocumentPage(recordsProfileId, { offset: 0, limit: 10, draftNumber: "Draft", ...page });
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
