// One function per back-end command. Screens call these and never build an
// argument object themselves: the keys are camelCase, an argument the page
// may not have travels as null (never left out), and a command without
// arguments sends {}. `update_check` and `update_install` are not here: the
// update control receives `invokeCommand` itself.

import { invokeCommand } from "./bridge.js";

const call = (name, args = {}) => invokeCommand(name, args);
const orNull = (value) => (value === undefined ? null : value);
// Three answers mean "nothing" when null; callers test for undefined.
const absentIfNull = (promise) => promise.then((value) => (value === null ? undefined : value));

export const events = Object.freeze({
  appCommand: "quorvane://app-command",
  openFile: "quorvane://open-file",
  packProgress: "quorvane://pack-progress",
  shareTargetChosen: "share-target-chosen",
});

export const appCommands = Object.freeze(["new-document", "check-document", "register", "print"]);

export function isAppCommand(payload) {
  return appCommands.includes(payload);
}

export function isOpenedFile(payload) {
  return (
    payload !== null &&
    typeof payload === "object" &&
    (payload.kind === "check" || payload.kind === "restore") &&
    typeof payload.path === "string" &&
    payload.path !== ""
  );
}

// Records the page creates get their ids here, before the save command.
export function newId() {
  return globalThis.crypto.randomUUID();
}

// App state, lock and window.
export const appBootstrap = () => call("app_bootstrap");
export const openedFiles = () => call("opened_files");
export const securityState = () => call("security_state");
export const unlockPin = (pin) => call("unlock_pin", { pin });
export const unlockBiometric = () => call("unlock_biometric");
export const forgotPin = (newPin) => call("forgot_pin", { newPin });
export const setPin = (pin) => call("set_pin", { pin });
export const clearPin = () => call("clear_pin");
export const setBiometric = (enabled) => call("set_biometric", { enabled });
export const keepInTray = () => call("keep_in_tray");
export const hideMainWindow = () => call("hide_main_window");

// Settings.
export const getUiSetting = (key) => call("get_ui_setting", { key });
export const setUiSetting = (key, value) => call("set_ui_setting", { key, value });
export const systemLocale = () => call("system_locale");
export const getMarkSentAfterShare = () => call("get_mark_sent_after_share");
export const setMarkSentAfterShare = (on) => call("set_mark_sent_after_share", { on });
export const markFirstRunSeen = () => call("mark_first_run_seen");
export const loadSampleLetterhead = () => call("load_sample_letterhead");
export const licencesText = () => call("licences_text");

// Profiles, images and signers. The back end can make an image transparent;
// the page never asks it to.
export const listProfiles = (includeArchived) => call("list_profiles", { includeArchived });
export const getProfile = (id) => call("get_profile", { id });
export const saveProfile = (profile) => call("save_profile", { profile });
export const setActiveProfile = (profileId) => call("set_active_profile", { profileId });
export const importImage = (profileId, kind, path) =>
  call("import_image", { profileId, kind, path, whiteTransparent: false });
export const profileMarks = (profileId) => call("profile_marks", { profileId });
export const listSigners = (profileId) => call("list_signers", { profileId });
export const saveSigner = (signer) => call("save_signer", { signer });
export const deleteSigner = (signerId) => call("delete_signer", { signerId });
export const makeDefaultSigner = (signerId) => call("make_default_signer", { signerId });
export const importSignerImage = (signerId, path) =>
  call("import_signer_image", { signerId, path, whiteTransparent: false });

// Document types and layouts.
export const listTypes = (profileId, includeArchived) => call("list_types", { profileId, includeArchived });
export const missingBuiltinTypes = (profileId) => call("missing_builtin_types", { profileId });
export const addMissingBuiltinTypes = (profileId) => call("add_missing_builtin_types", { profileId });
export const getType = (id) => call("get_type", { id });
export const saveType = (docType) => call("save_type", { docType });
// Without a paper the layout carries none and prints on the profile's paper.
export const presetLayout = (builtin, paper, lang) => call("preset_layout", { builtin, paper: orNull(paper), lang });
export const labelSet = (lang) => call("label_set", { lang });

// Parties and catalogue.
export const saveParty = (party) => call("save_party", { party });
export const archiveParty = (id, archived) => call("archive_party", { id, archived });
export const searchParties = (profileId, query, includeArchived) =>
  call("search_parties", { profileId, query, includeArchived });
export const listCatalog = (profileId) => call("list_catalog", { profileId });
export const saveCatalogLine = (line) => call("save_catalog_line", { line });
export const deleteCatalogLine = (id) => call("delete_catalog_line", { id });

// Documents, statuses and payments.
export const newDocument = (profileId, typeId) => call("new_document", { profileId, typeId });
export const saveDraft = (document, partyId) => call("save_draft", { document, partyId: orNull(partyId) });
export const getDocument = (id) => call("get_document", { id });
export const deleteDocument = (id) => call("delete_document", { id });
export const getDocumentPartyId = (id) => absentIfNull(call("get_document_party_id", { id }));
export const duplicateDocument = (id, targetTypeId) =>
  call("duplicate_document", { id, targetTypeId: orNull(targetTypeId) });
export const listDocuments = (profileId, filter) => call("list_documents", { profileId, filter: filter ?? {} });
export const listDocumentRows = (profileId, filter, limit) =>
  call("list_document_rows", { profileId, filter: filter ?? {}, limit: orNull(limit) });
export const listDocumentBriefs = (profileId) => call("list_document_briefs", { profileId });
export const setStatus = (id, to) => call("set_status", { id, to });
export const voidDocument = (id, reason) => call("void_document", { id, reason });
export const linkCreditNote = (id, originalId) => call("link_credit_note", { id, originalId });
export const addPayment = (payment) => call("add_payment", { payment });
export const deletePayment = (id) => call("delete_payment", { id });
export const listPayments = (documentId) => call("list_payments", { documentId });
export const documentBalance = (id) => call("document_balance", { id });
export const homeSummary = (profileId) => call("home_summary", { profileId });
export const homeOverview = (profileId, limit) => call("home_overview", { profileId, limit: orNull(limit) });

// Amounts are parsed and formatted by the back end only.
export const parseLineAmounts = (currency, lines) => call("parse_line_amounts", { currency, lines });
export const formatLineAmounts = (currency, lines) => call("format_line_amounts", { currency, lines });
export const currencyDigits = (code) => absentIfNull(call("currency_digits", { code }));

// Preview, issuing and the PDF on disk.
export const renderPreview = (typeId, documentId, layoutOverride, pages) =>
  call("render_preview", {
    typeId,
    documentId: orNull(documentId),
    layoutOverride: orNull(layoutOverride),
    pages,
  });
export const issueDocument = (id) => call("issue_document", { id });
export const regeneratePdf = (id) => call("regenerate_pdf", { id });
export const checkIssuedPdf = (id) => call("check_issued_pdf", { id });
export const printPdf = (path, title) => call("print_pdf", { path, title });
export const openPdf = (path) => call("open_pdf", { path });
export const revealPdf = (path) => call("reveal_pdf", { path });
export const savePdfAs = (source, dest) => call("save_pdf_as", { source, dest });
export const sharePdf = (path, title) => call("share_pdf", { path, title });
export const openDocsFolder = (profileId) => call("open_docs_folder", { profileId });
export const chooseDocsFolder = () => absentIfNull(call("choose_docs_folder"));

// Check codes.
export const documentCheckCode = (documentId) => call("document_check_code", { documentId });
export const checkDocumentCode = (number, code) => call("check_document_code", { number, code });
export const checkDocumentFile = (path) => call("check_document_file", { path });

// Reports.
export const rangeSummary = (profileId, from, to) => call("range_summary", { profileId, from, to });
export const rangeSummaryCsv = (profileId, from, to) => call("range_summary_csv", { profileId, from, to });
export const rangeSummaryPdf = (profileId, from, to) => call("range_summary_pdf", { profileId, from, to });
export const registerPdf = (profileId, from, to, typeId) =>
  call("register_pdf", { profileId, from, to, typeId: orNull(typeId) });
export const partyStatementPdf = (profileId, partyId) => call("party_statement_pdf", { profileId, partyId });

// Data packs, batch lists and the recurring sweep.
export const exportPack = (profileIds, dest) => call("export_pack", { profileIds, dest });
export const exportSetup = (profileIds, dest) => call("export_setup", { profileIds, dest });
export const inspectImport = (path) => call("inspect_import", { path });
export const applyImport = (path, resolutions) => call("apply_import", { path, resolutions });
// Exactly one source: a file path or pasted text, the other sent as null.
export const readBatchList = (path, text) => call("read_batch_list", { path: orNull(path), text: orNull(text) });
export const checkBatch = (rows) => call("check_batch", { rows });
export const previewBatchRow = (typeId, row, signerId) =>
  call("preview_batch_row", { typeId, row, signerId: orNull(signerId) });
export const issueBatch = (typeId, rows, signerId) =>
  call("issue_batch", { typeId, rows, signerId: orNull(signerId) });
export const recurringSweep = () => call("recurring_sweep");
