// The program's commands as the page calls them: written from the program's
// command table by page_commands_js, which the build runs to check this file.
// Do not edit; after a change to the table, write it again with
//   build/release/src/shell/page_commands_js --write web/src/core/commands.generated.js
//
// Each function takes its command's arguments in the order the program
// decodes them; one the program takes as null travels as null when the
// caller leaves it out. Screens import them through client.js.

import { invokeCommand } from "./bridge.js";

const orNull = (value) => (value === undefined ? null : value);

export const currencyDigits = (code) => invokeCommand("currency_digits", { code });
export const systemLocale = () => invokeCommand("system_locale", {});
export const presetLayout = (builtin, paper, lang) => invokeCommand("preset_layout", { builtin, paper: orNull(paper), lang: orNull(lang) });
export const validateLayout = (layout) => invokeCommand("validate_layout", { layout });
export const printedFields = (layout, purpose) => invokeCommand("printed_fields", { layout, purpose });
export const licencesText = () => invokeCommand("licences_text", {});
export const labelSet = (lang) => invokeCommand("label_set", { lang });
export const getUiSetting = (key) => invokeCommand("get_ui_setting", { key });
export const setUiSetting = (key, value) => invokeCommand("set_ui_setting", { key, value });
export const appBootstrap = () => invokeCommand("app_bootstrap", {});
export const markFirstRunSeen = () => invokeCommand("mark_first_run_seen", {});
export const setMarkSentAfterShare = (on) => invokeCommand("set_mark_sent_after_share", { on });
export const getMarkSentAfterShare = () => invokeCommand("get_mark_sent_after_share", {});
export const getProfile = (id) => invokeCommand("get_profile", { id });
export const listProfiles = (includeArchived) => invokeCommand("list_profiles", { includeArchived });
export const saveProfile = (profile) => invokeCommand("save_profile", { profile });
export const setActiveProfile = (profileId) => invokeCommand("set_active_profile", { profileId });
export const getType = (id) => invokeCommand("get_type", { id });
export const saveType = (docType) => invokeCommand("save_type", { docType });
export const listTypes = (profileId, includeArchived) => invokeCommand("list_types", { profileId, includeArchived });
export const missingBuiltinTypes = (profileId) => invokeCommand("missing_builtin_types", { profileId });
export const addMissingBuiltinTypes = (profileId) => invokeCommand("add_missing_builtin_types", { profileId });
export const listSigners = (profileId) => invokeCommand("list_signers", { profileId });
export const saveSigner = (signer) => invokeCommand("save_signer", { signer });
export const deleteSigner = (signerId) => invokeCommand("delete_signer", { signerId });
export const makeDefaultSigner = (signerId) => invokeCommand("make_default_signer", { signerId });
export const importImage = (profileId, kind, path, whiteTransparent) => invokeCommand("import_image", { profileId, kind, path, whiteTransparent });
export const importSignerImage = (signerId, path, whiteTransparent) => invokeCommand("import_signer_image", { signerId, path, whiteTransparent });
export const profileMarks = (profileId) => invokeCommand("profile_marks", { profileId });
export const searchParties = (profileId, query, includeArchived) => invokeCommand("search_parties", { profileId, query, includeArchived });
export const listParties = (profileId, includeArchived) => invokeCommand("list_parties", { profileId, includeArchived });
export const saveParty = (party) => invokeCommand("save_party", { party });
export const archiveParty = (id, archived) => invokeCommand("archive_party", { id, archived });
export const listCatalog = (profileId) => invokeCommand("list_catalog", { profileId });
export const saveCatalogLine = (line) => invokeCommand("save_catalog_line", { line });
export const deleteCatalogLine = (id) => invokeCommand("delete_catalog_line", { id });
export const loadSampleLetterhead = () => invokeCommand("load_sample_letterhead", {});
export const parseLineAmounts = (currency, lines) => invokeCommand("parse_line_amounts", { currency, lines });
export const formatLineAmounts = (currency, lines) => invokeCommand("format_line_amounts", { currency, lines });
export const newDocument = (profileId, typeId) => invokeCommand("new_document", { profileId, typeId });
export const getDocument = (id) => invokeCommand("get_document", { id });
export const saveDraft = (document, partyId) => invokeCommand("save_draft", { document, partyId: orNull(partyId) });
export const duplicateDocument = (id, targetTypeId) => invokeCommand("duplicate_document", { id, targetTypeId: orNull(targetTypeId) });
export const deleteDocument = (id) => invokeCommand("delete_document", { id });
export const listDocuments = (profileId, filter) => invokeCommand("list_documents", { profileId, filter });
export const listDocumentRows = (profileId, filter, limit) => invokeCommand("list_document_rows", { profileId, filter, limit: orNull(limit) });
export const listDocumentPage = (profileId, page) => invokeCommand("list_document_page", { profileId, page });
export const listDocumentBriefs = (profileId) => invokeCommand("list_document_briefs", { profileId });
export const listLatestDocuments = (profileId, count) => invokeCommand("list_latest_documents", { profileId, count });
export const listCreditCandidates = (profileId, currency, creditNoteId) => invokeCommand("list_credit_candidates", { profileId, currency, creditNoteId });
export const listLinkedCreditNotes = (profileId, documentId) => invokeCommand("list_linked_credit_notes", { profileId, documentId });
export const getDocumentPartyId = (id) => invokeCommand("get_document_party_id", { id });
export const setStatus = (id, to) => invokeCommand("set_status", { id, to });
export const voidDocument = (id, reason) => invokeCommand("void_document", { id, reason: orNull(reason) });
export const linkCreditNote = (id, originalId) => invokeCommand("link_credit_note", { id, originalId });
export const addPayment = (payment) => invokeCommand("add_payment", { payment });
export const listPayments = (documentId) => invokeCommand("list_payments", { documentId });
export const deletePayment = (id) => invokeCommand("delete_payment", { id });
export const documentBalance = (id) => invokeCommand("document_balance", { id });
export const homeSummary = (profileId) => invokeCommand("home_summary", { profileId });
export const homeOverview = (profileId, limit) => invokeCommand("home_overview", { profileId, limit: orNull(limit) });
export const homeOpenPage = (profileId, offset, limit) => invokeCommand("home_open_page", { profileId, offset, limit });
export const setPin = (pin) => invokeCommand("set_pin", { pin });
export const clearPin = () => invokeCommand("clear_pin", {});
export const unlockPin = (pin) => invokeCommand("unlock_pin", { pin });
export const securityState = () => invokeCommand("security_state", {});
export const setBiometric = (enabled) => invokeCommand("set_biometric", { enabled });
export const unlockBiometric = () => invokeCommand("unlock_biometric", {});
export const forgotPin = (newPin) => invokeCommand("forgot_pin", { newPin });
export const issueDocument = (id) => invokeCommand("issue_document", { id });
export const renderPreview = (typeId, documentId, layoutOverride, pages) => invokeCommand("render_preview", { typeId, documentId: orNull(documentId), layoutOverride: orNull(layoutOverride), pages });
export const documentCheckCode = (documentId) => invokeCommand("document_check_code", { documentId });
export const rangeSummary = (profileId, from, to) => invokeCommand("range_summary", { profileId, from, to });
export const rangeSummaryCsv = (profileId, from, to) => invokeCommand("range_summary_csv", { profileId, from, to });
export const rangeSummaryPdf = (profileId, from, to) => invokeCommand("range_summary_pdf", { profileId, from, to });
export const registerPdf = (profileId, from, to, typeId) => invokeCommand("register_pdf", { profileId, from, to, typeId: orNull(typeId) });
export const partyStatementPdf = (profileId, partyId) => invokeCommand("party_statement_pdf", { profileId, partyId });
export const checkDocumentCode = (number, code) => invokeCommand("check_document_code", { number, code });
export const checkDocumentFile = (path) => invokeCommand("check_document_file", { path });
export const checkIssuedPdf = (id) => invokeCommand("check_issued_pdf", { id });
export const regeneratePdf = (id) => invokeCommand("regenerate_pdf", { id });
export const printPdf = (path, title) => invokeCommand("print_pdf", { path, title });
export const openPdf = (path) => invokeCommand("open_pdf", { path });
export const revealPdf = (path) => invokeCommand("reveal_pdf", { path });
export const savePdfAs = (source, dest) => invokeCommand("save_pdf_as", { source, dest });
export const sharePdf = (path, title) => invokeCommand("share_pdf", { path, title });
export const openDocsFolder = (profileId) => invokeCommand("open_docs_folder", { profileId });
export const chooseDocsFolder = () => invokeCommand("choose_docs_folder", {});
export const updateCheck = () => invokeCommand("update_check", {});
export const updateInstall = () => invokeCommand("update_install", {});
export const readBatchList = (path, text) => invokeCommand("read_batch_list", { path: orNull(path), text: orNull(text) });
export const checkBatch = (rows) => invokeCommand("check_batch", { rows });
export const previewBatchRow = (typeId, row, signerId) => invokeCommand("preview_batch_row", { typeId, row, signerId: orNull(signerId) });
export const issueBatch = (typeId, rows, signerId) => invokeCommand("issue_batch", { typeId, rows, signerId: orNull(signerId) });
export const recurringSweep = () => invokeCommand("recurring_sweep", {});
export const exportPack = (profileIds, dest) => invokeCommand("export_pack", { profileIds, dest });
export const exportSetup = (profileIds, dest) => invokeCommand("export_setup", { profileIds, dest });
export const inspectImport = (path) => invokeCommand("inspect_import", { path });
export const applyImport = (path, resolutions) => invokeCommand("apply_import", { path, resolutions });
export const openedFiles = () => invokeCommand("opened_files", {});
export const keepInTray = () => invokeCommand("keep_in_tray", {});
export const hideMainWindow = () => invokeCommand("hide_main_window", {});

// What the fake bridge of the page's tests answers by: each command's keys
// in decoding order and those the program takes as null, and the frame's
// refusals of an unknown command, of a missing key and (the start) of a
// key it cannot decode, "{command}" and "{key}" standing for the names.
// A function, so that it can be read while the modules that import it
// are still loading; the page never reads it (`export *` leaves a default
// export out).
export default function commandTable() {
  return {
    commands: {
      currency_digits: { keys: ["code"], nullable: [] },
      system_locale: { keys: [], nullable: [] },
      preset_layout: { keys: ["builtin", "paper", "lang"], nullable: ["paper", "lang"] },
      validate_layout: { keys: ["layout"], nullable: [] },
      printed_fields: { keys: ["layout", "purpose"], nullable: [] },
      licences_text: { keys: [], nullable: [] },
      label_set: { keys: ["lang"], nullable: [] },
      get_ui_setting: { keys: ["key"], nullable: [] },
      set_ui_setting: { keys: ["key", "value"], nullable: [] },
      app_bootstrap: { keys: [], nullable: [] },
      mark_first_run_seen: { keys: [], nullable: [] },
      set_mark_sent_after_share: { keys: ["on"], nullable: [] },
      get_mark_sent_after_share: { keys: [], nullable: [] },
      get_profile: { keys: ["id"], nullable: [] },
      list_profiles: { keys: ["includeArchived"], nullable: [] },
      save_profile: { keys: ["profile"], nullable: [] },
      set_active_profile: { keys: ["profileId"], nullable: [] },
      get_type: { keys: ["id"], nullable: [] },
      save_type: { keys: ["docType"], nullable: [] },
      list_types: { keys: ["profileId", "includeArchived"], nullable: [] },
      missing_builtin_types: { keys: ["profileId"], nullable: [] },
      add_missing_builtin_types: { keys: ["profileId"], nullable: [] },
      list_signers: { keys: ["profileId"], nullable: [] },
      save_signer: { keys: ["signer"], nullable: [] },
      delete_signer: { keys: ["signerId"], nullable: [] },
      make_default_signer: { keys: ["signerId"], nullable: [] },
      import_image: { keys: ["profileId", "kind", "path", "whiteTransparent"], nullable: [] },
      import_signer_image: { keys: ["signerId", "path", "whiteTransparent"], nullable: [] },
      profile_marks: { keys: ["profileId"], nullable: [] },
      search_parties: { keys: ["profileId", "query", "includeArchived"], nullable: [] },
      list_parties: { keys: ["profileId", "includeArchived"], nullable: [] },
      save_party: { keys: ["party"], nullable: [] },
      archive_party: { keys: ["id", "archived"], nullable: [] },
      list_catalog: { keys: ["profileId"], nullable: [] },
      save_catalog_line: { keys: ["line"], nullable: [] },
      delete_catalog_line: { keys: ["id"], nullable: [] },
      load_sample_letterhead: { keys: [], nullable: [] },
      parse_line_amounts: { keys: ["currency", "lines"], nullable: [] },
      format_line_amounts: { keys: ["currency", "lines"], nullable: [] },
      new_document: { keys: ["profileId", "typeId"], nullable: [] },
      get_document: { keys: ["id"], nullable: [] },
      save_draft: { keys: ["document", "partyId"], nullable: ["partyId"] },
      duplicate_document: { keys: ["id", "targetTypeId"], nullable: ["targetTypeId"] },
      delete_document: { keys: ["id"], nullable: [] },
      list_documents: { keys: ["profileId", "filter"], nullable: [] },
      list_document_rows: { keys: ["profileId", "filter", "limit"], nullable: ["limit"] },
      list_document_page: { keys: ["profileId", "page"], nullable: [] },
      list_document_briefs: { keys: ["profileId"], nullable: [] },
      list_latest_documents: { keys: ["profileId", "count"], nullable: [] },
      list_credit_candidates: { keys: ["profileId", "currency", "creditNoteId"], nullable: [] },
      list_linked_credit_notes: { keys: ["profileId", "documentId"], nullable: [] },
      get_document_party_id: { keys: ["id"], nullable: [] },
      set_status: { keys: ["id", "to"], nullable: [] },
      void_document: { keys: ["id", "reason"], nullable: ["reason"] },
      link_credit_note: { keys: ["id", "originalId"], nullable: [] },
      add_payment: { keys: ["payment"], nullable: [] },
      list_payments: { keys: ["documentId"], nullable: [] },
      delete_payment: { keys: ["id"], nullable: [] },
      document_balance: { keys: ["id"], nullable: [] },
      home_summary: { keys: ["profileId"], nullable: [] },
      home_overview: { keys: ["profileId", "limit"], nullable: ["limit"] },
      home_open_page: { keys: ["profileId", "offset", "limit"], nullable: [] },
      set_pin: { keys: ["pin"], nullable: [] },
      clear_pin: { keys: [], nullable: [] },
      unlock_pin: { keys: ["pin"], nullable: [] },
      security_state: { keys: [], nullable: [] },
      set_biometric: { keys: ["enabled"], nullable: [] },
      unlock_biometric: { keys: [], nullable: [] },
      forgot_pin: { keys: ["newPin"], nullable: [] },
      issue_document: { keys: ["id"], nullable: [] },
      render_preview: { keys: ["typeId", "documentId", "layoutOverride", "pages"], nullable: ["documentId", "layoutOverride"] },
      document_check_code: { keys: ["documentId"], nullable: [] },
      range_summary: { keys: ["profileId", "from", "to"], nullable: [] },
      range_summary_csv: { keys: ["profileId", "from", "to"], nullable: [] },
      range_summary_pdf: { keys: ["profileId", "from", "to"], nullable: [] },
      register_pdf: { keys: ["profileId", "from", "to", "typeId"], nullable: ["typeId"] },
      party_statement_pdf: { keys: ["profileId", "partyId"], nullable: [] },
      check_document_code: { keys: ["number", "code"], nullable: [] },
      check_document_file: { keys: ["path"], nullable: [] },
      check_issued_pdf: { keys: ["id"], nullable: [] },
      regenerate_pdf: { keys: ["id"], nullable: [] },
      print_pdf: { keys: ["path", "title"], nullable: [] },
      open_pdf: { keys: ["path"], nullable: [] },
      reveal_pdf: { keys: ["path"], nullable: [] },
      save_pdf_as: { keys: ["source", "dest"], nullable: [] },
      share_pdf: { keys: ["path", "title"], nullable: [] },
      open_docs_folder: { keys: ["profileId"], nullable: [] },
      choose_docs_folder: { keys: [], nullable: [] },
      update_check: { keys: [], nullable: [] },
      update_install: { keys: [], nullable: [] },
      read_batch_list: { keys: ["path", "text"], nullable: ["path", "text"] },
      check_batch: { keys: ["rows"], nullable: [] },
      preview_batch_row: { keys: ["typeId", "row", "signerId"], nullable: ["signerId"] },
      issue_batch: { keys: ["typeId", "rows", "signerId"], nullable: ["signerId"] },
      recurring_sweep: { keys: [], nullable: [] },
      export_pack: { keys: ["profileIds", "dest"], nullable: [] },
      export_setup: { keys: ["profileIds", "dest"], nullable: [] },
      inspect_import: { keys: ["path"], nullable: [] },
      apply_import: { keys: ["path", "resolutions"], nullable: [] },
      opened_files: { keys: [], nullable: [] },
      keep_in_tray: { keys: [], nullable: [] },
      hide_main_window: { keys: [], nullable: [] },
    },
    refusals: {
      notFound: "command `{command}` not found",
      missingKey: "invalid args `{key}` for command `{command}`: command {command} missing required key {key}",
      badKey: "invalid args `{key}` for command `{command}`: ",
    },
  };
}
