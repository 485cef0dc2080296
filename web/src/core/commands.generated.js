// The program's commands as the page calls them: written from the program's
// command table by page_commands_js, which the build runs to check this file.
// Do not edit; after a change to the table, write it again with
//   build/release/src/shell/page_commands_js --write web/src/core/commands.generated.js
//
// Each function takes one object of its command's arguments by their keys
// (`getProfile({ id })`); a key the caller leaves out (or gives null)
// travels as the page's default for it, as null where the program takes
// null, and is missing otherwise. Three answers of null reach the caller as
// absent (undefined). Each function names its answer's type, described at
// the end of the file from the records' JSON declarations. Screens import
// them through client.js.

import { invokeCommand } from "./bridge.js";

const absentIfNull = (value) => (value === null ? undefined : value);

// The events the back end sends, under the names the page listens by.
export const events = Object.freeze({
  appCommand: "quorvane://app-command",
  openFile: "quorvane://open-file",
  packProgress: "quorvane://pack-progress",
  shareTargetChosen: "share-target-chosen",
  startMoves: "quorvane://start-moves",
});

/** @returns {Promise<((number|null)|undefined)>} */
export const currencyDigits = ({ code }) => invokeCommand("currency_digits", { code }).then(absentIfNull);
/** @returns {Promise<string>} */
export const systemLocale = () => invokeCommand("system_locale", {});
/**
 * @param {{ builtin: *, paper?: *, lang?: * }} args
 * @returns {Promise<Layout>}
 */
export const presetLayout = ({ builtin, paper, lang }) => invokeCommand("preset_layout", { builtin, paper: paper ?? null, lang: lang ?? null });
/** @returns {Promise<Array<LayoutIssue>>} */
export const validateLayout = ({ layout }) => invokeCommand("validate_layout", { layout });
/** @returns {Promise<PrintedFields>} */
export const printedFields = ({ layout, purpose }) => invokeCommand("printed_fields", { layout, purpose });
/** @returns {Promise<LicencesText>} */
export const licencesText = () => invokeCommand("licences_text", {});
/** @returns {Promise<LabelSet>} */
export const labelSet = ({ lang }) => invokeCommand("label_set", { lang });
/** @returns {Promise<(string|null)>} */
export const getUiSetting = ({ key }) => invokeCommand("get_ui_setting", { key });
/** @returns {Promise<null>} */
export const setUiSetting = ({ key, value }) => invokeCommand("set_ui_setting", { key, value });
/** @returns {Promise<BootstrapState>} */
export const appBootstrap = () => invokeCommand("app_bootstrap", {});
/** @returns {Promise<null>} */
export const markFirstRunSeen = () => invokeCommand("mark_first_run_seen", {});
/** @returns {Promise<null>} */
export const setMarkSentAfterShare = ({ on }) => invokeCommand("set_mark_sent_after_share", { on });
/** @returns {Promise<boolean>} */
export const getMarkSentAfterShare = () => invokeCommand("get_mark_sent_after_share", {});
/** @returns {Promise<Profile>} */
export const getProfile = ({ id }) => invokeCommand("get_profile", { id });
/** @returns {Promise<Array<Profile>>} */
export const listProfiles = ({ includeArchived }) => invokeCommand("list_profiles", { includeArchived });
/** @returns {Promise<null>} */
export const saveProfile = ({ profile }) => invokeCommand("save_profile", { profile });
/** @returns {Promise<null>} */
export const setActiveProfile = ({ profileId }) => invokeCommand("set_active_profile", { profileId });
/** @returns {Promise<DocType>} */
export const getType = ({ id }) => invokeCommand("get_type", { id });
/** @returns {Promise<null>} */
export const saveType = ({ docType }) => invokeCommand("save_type", { docType });
/** @returns {Promise<Array<DocType>>} */
export const listTypes = ({ profileId, includeArchived }) => invokeCommand("list_types", { profileId, includeArchived });
/** @returns {Promise<Array<("invoice"|"estimate"|"credit_note"|"delivery_note"|"payment_receipt"|"purchase_order"|"blank"|"letter"|"certificate")>>} */
export const missingBuiltinTypes = ({ profileId }) => invokeCommand("missing_builtin_types", { profileId });
/** @returns {Promise<Array<DocType>>} */
export const addMissingBuiltinTypes = ({ profileId }) => invokeCommand("add_missing_builtin_types", { profileId });
/** @returns {Promise<Array<Signer>>} */
export const listSigners = ({ profileId }) => invokeCommand("list_signers", { profileId });
/** @returns {Promise<Signer>} */
export const saveSigner = ({ signer }) => invokeCommand("save_signer", { signer });
/** @returns {Promise<null>} */
export const deleteSigner = ({ signerId }) => invokeCommand("delete_signer", { signerId });
/** @returns {Promise<null>} */
export const makeDefaultSigner = ({ signerId }) => invokeCommand("make_default_signer", { signerId });
/**
 * @param {{ profileId: *, kind: *, path: *, whiteTransparent?: * }} args
 * @returns {Promise<ImageAsset>}
 */
export const importImage = ({ profileId, kind, path, whiteTransparent }) => invokeCommand("import_image", { profileId, kind, path, whiteTransparent: whiteTransparent ?? false });
/**
 * @param {{ signerId: *, path: *, whiteTransparent?: * }} args
 * @returns {Promise<ImageAsset>}
 */
export const importSignerImage = ({ signerId, path, whiteTransparent }) => invokeCommand("import_signer_image", { signerId, path, whiteTransparent: whiteTransparent ?? false });
/** @returns {Promise<Array<MarkThumbnail>>} */
export const profileMarks = ({ profileId }) => invokeCommand("profile_marks", { profileId });
/** @returns {Promise<Array<Party>>} */
export const searchParties = ({ profileId, query, includeArchived }) => invokeCommand("search_parties", { profileId, query, includeArchived });
/** @returns {Promise<Array<Party>>} */
export const listParties = ({ profileId, includeArchived }) => invokeCommand("list_parties", { profileId, includeArchived });
/** @returns {Promise<null>} */
export const saveParty = ({ party }) => invokeCommand("save_party", { party });
/** @returns {Promise<null>} */
export const archiveParty = ({ id, archived }) => invokeCommand("archive_party", { id, archived });
/** @returns {Promise<Array<CatalogLine>>} */
export const listCatalog = ({ profileId }) => invokeCommand("list_catalog", { profileId });
/** @returns {Promise<null>} */
export const saveCatalogLine = ({ line }) => invokeCommand("save_catalog_line", { line });
/** @returns {Promise<null>} */
export const deleteCatalogLine = ({ id }) => invokeCommand("delete_catalog_line", { id });
/** @returns {Promise<SampleLetterheadResult>} */
export const loadSampleLetterhead = () => invokeCommand("load_sample_letterhead", {});
/** @returns {Promise<LineAmountsParse>} */
export const parseLineAmounts = ({ currency, lines }) => invokeCommand("parse_line_amounts", { currency, lines });
/** @returns {Promise<Array<LineAmountsText>>} */
export const formatLineAmounts = ({ currency, lines }) => invokeCommand("format_line_amounts", { currency, lines });
/** @returns {Promise<Document>} */
export const newDocument = ({ profileId, typeId }) => invokeCommand("new_document", { profileId, typeId });
/** @returns {Promise<Document>} */
export const getDocument = ({ id }) => invokeCommand("get_document", { id });
/**
 * @param {{ document: *, partyId?: *, lineTexts?: * }} args
 * @returns {Promise<Array<LineAmounts>>}
 */
export const saveDraft = ({ document, partyId, lineTexts }) => invokeCommand("save_draft", { document, partyId: partyId ?? null, lineTexts: lineTexts ?? null });
/**
 * @param {{ id: *, targetTypeId?: * }} args
 * @returns {Promise<DuplicateResult>}
 */
export const duplicateDocument = ({ id, targetTypeId }) => invokeCommand("duplicate_document", { id, targetTypeId: targetTypeId ?? null });
/** @returns {Promise<null>} */
export const deleteDocument = ({ id }) => invokeCommand("delete_document", { id });
/**
 * @param {{ profileId: *, filter?: * }} args
 * @returns {Promise<*>}
 */
export const listDocuments = ({ profileId, filter }) => invokeCommand("list_documents", { profileId, filter: filter ?? {} });
/**
 * @param {{ profileId: *, filter?: *, limit?: * }} args
 * @returns {Promise<*>}
 */
export const listDocumentRows = ({ profileId, filter, limit }) => invokeCommand("list_document_rows", { profileId, filter: filter ?? {}, limit: limit ?? null });
/** @returns {Promise<*>} */
export const listDocumentPage = ({ profileId, page }) => invokeCommand("list_document_page", { profileId, page });
/** @returns {Promise<*>} */
export const listDocumentBriefs = ({ profileId }) => invokeCommand("list_document_briefs", { profileId });
/** @returns {Promise<*>} */
export const listLatestDocuments = ({ profileId, count }) => invokeCommand("list_latest_documents", { profileId, count });
/** @returns {Promise<*>} */
export const listCreditCandidates = ({ profileId, currency, creditNoteId }) => invokeCommand("list_credit_candidates", { profileId, currency, creditNoteId });
/** @returns {Promise<*>} */
export const listLinkedCreditNotes = ({ profileId, documentId }) => invokeCommand("list_linked_credit_notes", { profileId, documentId });
/** @returns {Promise<((string|null)|undefined)>} */
export const getDocumentPartyId = ({ id }) => invokeCommand("get_document_party_id", { id }).then(absentIfNull);
/** @returns {Promise<Document>} */
export const setStatus = ({ id, to }) => invokeCommand("set_status", { id, to });
/**
 * @param {{ id: *, reason?: * }} args
 * @returns {Promise<Document>}
 */
export const voidDocument = ({ id, reason }) => invokeCommand("void_document", { id, reason: reason ?? null });
/** @returns {Promise<Document>} */
export const linkCreditNote = ({ id, originalId }) => invokeCommand("link_credit_note", { id, originalId });
/** @returns {Promise<AddPaymentResult>} */
export const addPayment = ({ payment }) => invokeCommand("add_payment", { payment });
/** @returns {Promise<Array<Payment>>} */
export const listPayments = ({ documentId }) => invokeCommand("list_payments", { documentId });
/** @returns {Promise<Document>} */
export const deletePayment = ({ id }) => invokeCommand("delete_payment", { id });
/** @returns {Promise<DocumentBalance>} */
export const documentBalance = ({ id }) => invokeCommand("document_balance", { id });
/** @returns {Promise<HomeSummary>} */
export const homeSummary = ({ profileId }) => invokeCommand("home_summary", { profileId });
/**
 * @param {{ profileId: *, limit?: * }} args
 * @returns {Promise<HomeOverview>}
 */
export const homeOverview = ({ profileId, limit }) => invokeCommand("home_overview", { profileId, limit: limit ?? null });
/**
 * @param {{ profileId: *, after?: *, limit: * }} args
 * @returns {Promise<*>}
 */
export const homeOpenPage = ({ profileId, after, limit }) => invokeCommand("home_open_page", { profileId, after: after ?? null, limit });
/** @returns {Promise<null>} */
export const setPin = ({ pin }) => invokeCommand("set_pin", { pin });
/** @returns {Promise<null>} */
export const clearPin = () => invokeCommand("clear_pin", {});
/** @returns {Promise<null>} */
export const unlockPin = ({ pin }) => invokeCommand("unlock_pin", { pin });
/** @returns {Promise<SecurityState>} */
export const securityState = () => invokeCommand("security_state", {});
/** @returns {Promise<null>} */
export const setBiometric = ({ enabled }) => invokeCommand("set_biometric", { enabled });
/** @returns {Promise<null>} */
export const unlockBiometric = () => invokeCommand("unlock_biometric", {});
/** @returns {Promise<null>} */
export const forgotPin = ({ newPin }) => invokeCommand("forgot_pin", { newPin });
/** @returns {Promise<*>} */
export const issueDocument = ({ id }) => invokeCommand("issue_document", { id });
/**
 * @param {{ typeId: *, documentId?: *, layoutOverride?: *, pages: * }} args
 * @returns {Promise<PreviewResult>}
 */
export const renderPreview = ({ typeId, documentId, layoutOverride, pages }) => invokeCommand("render_preview", { typeId, documentId: documentId ?? null, layoutOverride: layoutOverride ?? null, pages });
/** @returns {Promise<(string|null)>} */
export const documentCheckCode = ({ documentId }) => invokeCommand("document_check_code", { documentId });
/** @returns {Promise<RangeSummary>} */
export const rangeSummary = ({ profileId, from, to }) => invokeCommand("range_summary", { profileId, from, to });
/** @returns {Promise<string>} */
export const rangeSummaryCsv = ({ profileId, from, to }) => invokeCommand("range_summary_csv", { profileId, from, to });
/** @returns {Promise<string>} */
export const rangeSummaryPdf = ({ profileId, from, to }) => invokeCommand("range_summary_pdf", { profileId, from, to });
/**
 * @param {{ profileId: *, from: *, to: *, typeId?: * }} args
 * @returns {Promise<*>}
 */
export const registerPdf = ({ profileId, from, to, typeId }) => invokeCommand("register_pdf", { profileId, from, to, typeId: typeId ?? null });
/** @returns {Promise<string>} */
export const partyStatementPdf = ({ profileId, partyId }) => invokeCommand("party_statement_pdf", { profileId, partyId });
/** @returns {Promise<*>} */
export const checkDocumentCode = ({ number, code }) => invokeCommand("check_document_code", { number, code });
/** @returns {Promise<*>} */
export const checkDocumentFile = ({ path }) => invokeCommand("check_document_file", { path });
/** @returns {Promise<IssuedPdfCheck>} */
export const checkIssuedPdf = ({ id }) => invokeCommand("check_issued_pdf", { id });
/** @returns {Promise<string>} */
export const regeneratePdf = ({ id }) => invokeCommand("regenerate_pdf", { id });
/** @returns {Promise<string>} */
export const printPdf = ({ path, title }) => invokeCommand("print_pdf", { path, title });
/** @returns {Promise<null>} */
export const openPdf = ({ path }) => invokeCommand("open_pdf", { path });
/** @returns {Promise<string>} */
export const revealPdf = ({ path }) => invokeCommand("reveal_pdf", { path });
/** @returns {Promise<string>} */
export const savePdfAs = ({ source, dest }) => invokeCommand("save_pdf_as", { source, dest });
/** @returns {Promise<string>} */
export const sharePdf = ({ path, title }) => invokeCommand("share_pdf", { path, title });
/** @returns {Promise<null>} */
export const openDocsFolder = ({ profileId }) => invokeCommand("open_docs_folder", { profileId });
/** @returns {Promise<(null|undefined)>} */
export const chooseDocsFolder = () => invokeCommand("choose_docs_folder", {}).then(absentIfNull);
/** @returns {Promise<(UpdateInfo|null)>} */
export const updateCheck = () => invokeCommand("update_check", {});
/** @returns {Promise<null>} */
export const updateInstall = () => invokeCommand("update_install", {});
/**
 * @param {{ path?: *, text?: * }} [args]
 * @returns {Promise<BatchList>}
 */
export const readBatchList = ({ path, text } = {}) => invokeCommand("read_batch_list", { path: path ?? null, text: text ?? null });
/**
 * @param {{ rows: *, typeId?: * }} args
 * @returns {Promise<*>}
 */
export const checkBatch = ({ rows, typeId }) => invokeCommand("check_batch", { rows, typeId: typeId ?? null });
/**
 * @param {{ typeId: *, row: *, signerId?: * }} args
 * @returns {Promise<PreviewResult>}
 */
export const previewBatchRow = ({ typeId, row, signerId }) => invokeCommand("preview_batch_row", { typeId, row, signerId: signerId ?? null });
/**
 * @param {{ typeId: *, rows: *, signerId?: * }} args
 * @returns {Promise<*>}
 */
export const issueBatch = ({ typeId, rows, signerId }) => invokeCommand("issue_batch", { typeId, rows, signerId: signerId ?? null });
/** @returns {Promise<*>} */
export const recurringSweep = () => invokeCommand("recurring_sweep", {});
/** @returns {Promise<ExportResult>} */
export const exportPack = ({ profileIds, dest }) => invokeCommand("export_pack", { profileIds, dest });
/** @returns {Promise<ExportResult>} */
export const exportSetup = ({ profileIds, dest }) => invokeCommand("export_setup", { profileIds, dest });
/** @returns {Promise<*>} */
export const inspectImport = ({ path }) => invokeCommand("inspect_import", { path });
/** @returns {Promise<ImportSummary>} */
export const applyImport = ({ path, resolutions }) => invokeCommand("apply_import", { path, resolutions });
/** @returns {Promise<*>} */
export const openedFiles = () => invokeCommand("opened_files", {});
/** @returns {Promise<*>} */
export const keepInTray = () => invokeCommand("keep_in_tray", {});
/** @returns {Promise<*>} */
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
      save_draft: { keys: ["document", "partyId", "lineTexts"], nullable: ["partyId", "lineTexts"] },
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
      home_open_page: { keys: ["profileId", "after", "limit"], nullable: ["after"] },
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
      check_batch: { keys: ["rows", "typeId"], nullable: ["typeId"] },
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

// The answers' types, from the records' JSON declarations.

/**
 * @typedef {object} AddPaymentResult
 * @property {Document} document
 * @property {(PaymentWarning|null)} warning
 */

/**
 * @typedef {object} Address
 * @property {string} [line1]
 * @property {string} [line2]
 * @property {string} [city]
 * @property {string} [region]
 * @property {string} [postcode]
 * @property {string} [country]
 */

/**
 * @typedef {object} Band
 * @property {number} h_pt
 * @property {string} text
 * @property {("left"|"center"|"right")} align
 * @property {number} size_pt
 */

/**
 * @typedef {object} BatchList
 * @property {Array<string>} headers
 * @property {Array<Array<string>>} rows
 * @property {string} delimiter
 */

/**
 * @typedef {object} Block
 * @property {string} id
 * @property {("logo"|"title"|"issuer"|"party"|"meta"|"line_table"|"totals"|"tax_breakdown"|"payment_note"|"notes"|"custom"|"page_number"|"rule"|"spacer"|"stamp"|"signature")} kind
 * @property {number} x
 * @property {number} y
 * @property {number} w
 * @property {number} h
 * @property {number} z
 * @property {("first"|"every"|"last")} repeat
 * @property {("after_table")} [anchor]
 * @property {boolean} [hidden]
 * @property {Props} props
 */

/**
 * @typedef {object} BlockRect
 * @property {string} block_id
 * @property {number} page
 * @property {number} x
 * @property {number} y
 * @property {number} w
 * @property {number} h
 * @property {number} natural_h
 */

/**
 * @typedef {object} BootstrapState
 * @property {boolean} first_run
 * @property {(string|null)} active_profile_id
 * @property {boolean} locked
 */

/**
 * @typedef {object} CatalogLine
 * @property {string} id
 * @property {string} profile_id
 * @property {string} description
 * @property {string} [unit]
 * @property {number} unit_price
 * @property {number} [default_tax_rate]
 */

/**
 * @typedef {object} CopyWarning
 * @property {string} kind
 * @property {string} message
 * @property {CopyWarningDetail} detail
 */

/**
 * @typedef {object} CopyWarningDetail
 * @property {(string|null)} document
 */

/**
 * @typedef {object} CurrencySummaryRow
 * @property {string} code
 * @property {number} count_issued
 * @property {number} net
 * @property {number} tax
 * @property {number} gross
 * @property {number} credit
 */

/**
 * @typedef {object} DiscountText
 * @property {string} kind
 * @property {string} value
 */

/**
 * @typedef {object} DocType
 * @property {string} id
 * @property {string} profile_id
 * @property {string} name
 * @property {string} number_prefix
 * @property {number} next_number
 * @property {("sales"|"estimate"|"credit"|"purchase"|"other")} purpose
 * @property {boolean} reset_yearly
 * @property {number} [last_alloc_year]
 * @property {number} [pad]
 * @property {Recurring} [recurring]
 * @property {string} [default_notes]
 * @property {Layout} layout
 */

/**
 * @typedef {object} Document
 * @property {string} id
 * @property {string} profile_id
 * @property {string} doc_type_id
 * @property {("sales"|"estimate"|"credit"|"purchase"|"other")} purpose
 * @property {("draft"|"issued"|"sent"|"void")} status
 * @property {string} [number_text]
 * @property {IssuerSnap} issuer
 * @property {PartySnap} party
 * @property {Array<Line>} lines
 * @property {Layout} layout
 * @property {string} issue_date
 * @property {string} [supply_date]
 * @property {string} [due_date]
 * @property {string} [valid_until]
 * @property {string} [signer_id]
 * @property {string} [reference]
 * @property {string} [notes]
 * @property {string} currency
 * @property {string} [original_doc_id]
 * @property {boolean} duplicate_flag
 */

/**
 * @typedef {object} DocumentBalance
 * @property {number} balance_minor
 * @property {("draft"|"issued"|"sent"|"void"|"paid"|"part_paid"|"overdue")} derived_status
 */

/**
 * @typedef {object} DuplicateResult
 * @property {Document} document
 * @property {string} [party_id]
 * @property {CopyWarning} [warning]
 */

/**
 * @typedef {object} ExportCounts
 * @property {number} profiles
 * @property {number} types
 * @property {number} catalog_lines
 * @property {number} assets
 * @property {number} [parties]
 * @property {number} [documents]
 * @property {number} [payments]
 * @property {number} [pdfs]
 */

/**
 * @typedef {object} ExportResult
 * @property {string} path
 * @property {ExportCounts} counts
 * @property {ExportWarning} [warning]
 */

/**
 * @typedef {object} ExportWarning
 * @property {string} code
 * @property {string} message
 * @property {string} error
 */

/**
 * @typedef {object} Hide
 * @property {boolean} totals
 * @property {boolean} prices
 */

/**
 * @typedef {object} HomeCurrencyRow
 * @property {string} code
 * @property {number} receivable_minor
 * @property {number} overdue_minor
 * @property {number} paid_this_month_minor
 * @property {boolean} [overflow]
 */

/**
 * @typedef {object} HomeOverview
 * @property {Array<HomeCurrencyRow>} currencies
 * @property {*} open
 * @property {Array<Document>} recurring_ready
 * @property {(number|null)} last_export_days
 */

/**
 * @typedef {object} HomeSummary
 * @property {Array<HomeCurrencyRow>} currencies
 * @property {Array<Document>} open
 * @property {Array<Document>} recurring_ready
 * @property {(number|null)} last_export_days
 */

/**
 * @typedef {object} ImageAsset
 * @property {string} asset_id
 * @property {number} w
 * @property {number} h
 * @property {number} bytes
 * @property {string} mime
 */

/**
 * @typedef {object} ImportDeletionEntry
 * @property {string} kind
 * @property {string} id
 * @property {("left_out"|"imported"|"removed"|"kept")} outcome
 * @property {string} deleted_on
 * @property {string} name
 * @property {LeftOutPayment} [payment]
 * @property {string} [document]
 * @property {string} [number]
 */

/**
 * @typedef {object} ImportSummary
 * @property {number} profiles_inserted
 * @property {number} profiles_replaced
 * @property {number} profiles_kept
 * @property {number} types_inserted
 * @property {number} types_replaced
 * @property {number} types_kept
 * @property {number} catalog_lines_inserted
 * @property {number} catalog_lines_replaced
 * @property {number} catalog_lines_kept
 * @property {number} signers_kept
 * @property {number} assets_inserted
 * @property {number} parties_inserted
 * @property {number} parties_already_present
 * @property {number} parties_replaced
 * @property {number} parties_kept
 * @property {number} records_unchanged
 * @property {number} documents_inserted
 * @property {number} documents_already_present
 * @property {number} documents_duplicated
 * @property {number} documents_updated
 * @property {number} payments_inserted
 * @property {number} payments_already_present
 * @property {number} pdfs_written
 * @property {Array<IssuedTwiceEntry>} issued_twice
 * @property {number} records_left_out
 * @property {number} records_removed
 * @property {Array<ImportDeletionEntry>} deletions
 */

/**
 * @typedef {object} IssuedMarks
 * @property {string} [logo]
 * @property {string} [stamp]
 * @property {string} [signature]
 */

/**
 * @typedef {object} IssuedPdfCheck
 * @property {string} path
 * @property {string} number_text
 * @property {("matches"|"differs"|"missing")} on_disk
 * @property {boolean} record_intact
 */

/**
 * @typedef {object} IssuedTwiceEntry
 * @property {string} id
 * @property {string} profile_id
 * @property {string} number_here
 * @property {string} number_in_pack
 * @property {string} [pack_duplicate]
 * @property {Array<LeftOutPayment>} payments_left_out
 * @property {string} message
 */

/**
 * @typedef {object} IssuerSnap
 * @property {string} display_name
 * @property {string} [legal_name]
 * @property {string} [trading_name]
 * @property {string} [address]
 * @property {string} [phone]
 * @property {string} [email]
 * @property {string} [website]
 * @property {string} [tax_id]
 * @property {string} [tax_id_label]
 * @property {string} [second_id]
 * @property {string} [second_id_label]
 * @property {string} [payment_note]
 * @property {IssuedMarks} [marks]
 * @property {SignerSnap} [signer]
 */

/**
 * @typedef {object} LabelSet
 * @property {string} lang
 * @property {Object<string, string>} types
 * @property {Object<string, Object<string, string>>} labels
 * @property {string} party_heading_purchase_order
 * @property {Object<string, string>} party_heading_overrides
 * @property {string} footer
 */

/**
 * @typedef {object} Layout
 * @property {number} v
 * @property {("A4"|"Letter")} [paper]
 * @property {number} grid_mm
 * @property {("ltr"|"rtl")} dir
 * @property {number} [table_top_continuation_pt]
 * @property {Band} header
 * @property {Band} footer
 * @property {Array<Block>} blocks
 * @property {Hide} hide
 * @property {string} [label_lang]
 * @property {boolean} [check_code]
 * @property {boolean} [check_code_confirm]
 * @property {boolean} [archival_pdf]
 * @property {string} [second_lang]
 * @property {Object<string, string>} [second_texts]
 * @property {string} [printed_check_code]
 */

/**
 * @typedef {object} LayoutIssue
 * @property {("no_blocks"|"duplicate_line_table"|"out_of_page"|"negative_size"|"after_table_without_table"|"overflow"|"overflow_x"|"missing_glyphs"|"empty_field"|"number_moved"|"zero_lines"|"unlinked_credit_note"|"zero_total")} code
 * @property {string} [block_id]
 * @property {string} [field]
 * @property {number} [needed_pt]
 * @property {number} [have_pt]
 * @property {string} [message]
 * @property {string} [fault]
 * @property {string} [document]
 */

/**
 * @typedef {object} LeftOutPayment
 * @property {string} id
 * @property {string} date
 * @property {number} amount
 * @property {string} currency
 * @property {number} digits
 */

/**
 * @typedef {object} LicencesText
 * @property {string} fonts_text
 * @property {Array<string>} font_families
 * @property {string} libraries_text
 */

/**
 * @typedef {object} Line
 * @property {string} id
 * @property {string} [catalog_id]
 * @property {string} description
 * @property {number} qty
 * @property {string} [unit]
 * @property {number} unit_price
 * @property {*} [discount]
 * @property {number} tax_rate
 */

/**
 * @typedef {object} LineAmounts
 * @property {number} qty
 * @property {number} unit_price
 * @property {number} tax_rate
 * @property {*} [discount]
 */

/**
 * @typedef {object} LineAmountsError
 * @property {number} line
 * @property {string} field
 * @property {string} message
 * @property {string} reason
 * @property {number} [places]
 */

/**
 * @typedef {object} LineAmountsParse
 * @property {Array<LineAmounts>} lines
 * @property {Array<LineAmountsError>} errors
 */

/**
 * @typedef {object} LineAmountsText
 * @property {string} qty
 * @property {string} unit_price
 * @property {string} tax_rate
 * @property {(DiscountText|null)} discount
 */

/**
 * @typedef {object} MarkThumbnail
 * @property {string} kind
 * @property {string} asset_id
 * @property {number} w
 * @property {number} h
 * @property {number} bytes
 * @property {string} mime
 * @property {string} thumbnail
 */

/**
 * @typedef {object} Party
 * @property {string} id
 * @property {string} profile_id
 * @property {string} name
 * @property {Address} address
 * @property {string} [email]
 * @property {string} [phone]
 * @property {string} [tax_id]
 * @property {string} [default_currency]
 * @property {number} [default_due_terms]
 * @property {string} [notes]
 * @property {boolean} archived
 */

/**
 * @typedef {object} PartySnap
 * @property {string} name
 * @property {string} [address]
 * @property {string} [email]
 * @property {string} [phone]
 * @property {string} [tax_id]
 */

/**
 * @typedef {object} Payment
 * @property {string} id
 * @property {string} document_id
 * @property {string} date
 * @property {number} amount
 * @property {string} method
 * @property {string} [reference]
 */

/**
 * @typedef {object} PaymentWarning
 * @property {number} over_minor
 * @property {number} balance_minor
 * @property {(string|null)} document
 * @property {string} message
 */

/**
 * @typedef {object} PreviewResult
 * @property {Array<string>} svg_pages
 * @property {number} page_count
 * @property {Array<LayoutIssue>} warnings
 * @property {number} page_w_pt
 * @property {number} page_h_pt
 * @property {Array<BlockRect>} block_rects
 */

/**
 * @typedef {object} PrintedFields
 * @property {Object<string, boolean>} fields
 * @property {boolean} signature
 */

/**
 * @typedef {object} Profile
 * @property {string} id
 * @property {string} display_name
 * @property {string} legal_name
 * @property {string} [trading_name]
 * @property {boolean} is_company
 * @property {Address} address
 * @property {string} [phone]
 * @property {string} [email]
 * @property {string} [website]
 * @property {string} [tax_id]
 * @property {string} [tax_id_label]
 * @property {string} [second_id]
 * @property {string} [second_id_label]
 * @property {number} [default_tax_rate]
 * @property {boolean} prices_include_tax
 * @property {string} [payment_note]
 * @property {string} currency
 * @property {number} due_in_days
 * @property {("A4"|"Letter")} paper_size
 * @property {("comma_thousands_period_decimal"|"period_thousands_comma_decimal"|"space_thousands_comma_decimal")} number_style
 * @property {("ymd"|"dmy"|"mdy"|"d_month_yyyy")} date_style
 */

/**
 * @typedef {object} Props
 * @property {string} [text]
 * @property {number} [size_pt]
 * @property {boolean} [bold]
 * @property {("auto"|"ltr"|"rtl")} [dir]
 * @property {("left"|"center"|"right")} [align]
 * @property {Array<string>} [fields]
 * @property {Object<string, string>} [labels]
 * @property {Array<string>} [columns]
 * @property {Array<string>} [widths]
 * @property {boolean} [header_repeat]
 * @property {number} [row_inset_pt]
 * @property {number} [leading_em]
 * @property {Array<string>} [rows]
 * @property {number} [stroke_pt]
 */

/**
 * @typedef {object} PurchaseOrderRow
 * @property {(string|null)} number_text
 * @property {string} party_name
 * @property {string} issue_date
 * @property {string} currency
 * @property {number} gross
 */

/**
 * @typedef {object} RangeSummary
 * @property {string} from
 * @property {string} to
 * @property {Array<CurrencySummaryRow>} currencies
 * @property {Array<PurchaseOrderRow>} purchase_orders
 */

/**
 * @typedef {object} Recurring
 * @property {("week"|"month"|"year")} interval
 * @property {string} next_run_date
 * @property {boolean} create_as_issued
 */

/**
 * @typedef {object} SampleLetterheadResult
 * @property {string} profile_id
 * @property {string} type_id
 * @property {(string|null)} document_id
 * @property {(string|null)} certificate_document_id
 * @property {boolean} created
 */

/**
 * @typedef {object} SecurityState
 * @property {boolean} has_pin
 * @property {boolean} locked
 * @property {number} [backoff_remaining_secs]
 * @property {boolean} biometric_available
 * @property {boolean} biometric_enabled
 * @property {string} biometric_label
 */

/**
 * @typedef {object} Signer
 * @property {string} id
 * @property {string} profile_id
 * @property {string} name
 * @property {string} [title]
 * @property {string} [asset_id]
 * @property {number} sort_order
 */

/**
 * @typedef {object} SignerSnap
 * @property {string} id
 * @property {string} name
 * @property {string} [title]
 */

/**
 * @typedef {object} UpdateInfo
 * @property {string} version
 * @property {(string|null)} notes
 */
