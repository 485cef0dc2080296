// The commands the page may call, with the argument keys each one takes and
// those of them that may be null. The fake bridge refuses anything else, and
// the client's test checks each function against this table, so the two
// descriptions of the back end's interface must agree. check-commands.mjs
// holds this table to the program's own (print_command_table): the same
// commands but for those listed below, the same keys in the same order, null
// where the program takes it, and the frame's refusal texts as far as the
// fake can know them (it knows no argument types).

const c = (keys = [], nullable = []) => Object.freeze({ keys: Object.freeze(keys), nullable: Object.freeze(nullable) });

export const commandContract = Object.freeze({
  app_bootstrap: c(),
  opened_files: c(),
  security_state: c(),
  unlock_pin: c(["pin"]),
  unlock_biometric: c(),
  forgot_pin: c(["newPin"]),
  set_pin: c(["pin"]),
  clear_pin: c(),
  set_biometric: c(["enabled"]),
  keep_in_tray: c(),
  hide_main_window: c(),
  update_check: c(),
  update_install: c(),
  get_ui_setting: c(["key"]),
  set_ui_setting: c(["key", "value"]),
  system_locale: c(),
  get_mark_sent_after_share: c(),
  set_mark_sent_after_share: c(["on"]),
  mark_first_run_seen: c(),
  load_sample_letterhead: c(),
  licences_text: c(),
  list_profiles: c(["includeArchived"]),
  get_profile: c(["id"]),
  save_profile: c(["profile"]),
  set_active_profile: c(["profileId"]),
  import_image: c(["profileId", "kind", "path", "whiteTransparent"]),
  profile_marks: c(["profileId"]),
  list_signers: c(["profileId"]),
  save_signer: c(["signer"]),
  delete_signer: c(["signerId"]),
  make_default_signer: c(["signerId"]),
  import_signer_image: c(["signerId", "path", "whiteTransparent"]),
  list_types: c(["profileId", "includeArchived"]),
  missing_builtin_types: c(["profileId"]),
  add_missing_builtin_types: c(["profileId"]),
  get_type: c(["id"]),
  save_type: c(["docType"]),
  preset_layout: c(["builtin", "paper", "lang"], ["paper"]),
  label_set: c(["lang"]),
  save_party: c(["party"]),
  archive_party: c(["id", "archived"]),
  search_parties: c(["profileId", "query", "includeArchived"]),
  list_catalog: c(["profileId"]),
  save_catalog_line: c(["line"]),
  delete_catalog_line: c(["id"]),
  new_document: c(["profileId", "typeId"]),
  save_draft: c(["document", "partyId"], ["partyId"]),
  get_document: c(["id"]),
  delete_document: c(["id"]),
  get_document_party_id: c(["id"]),
  duplicate_document: c(["id", "targetTypeId"], ["targetTypeId"]),
  list_documents: c(["profileId", "filter"]),
  list_document_rows: c(["profileId", "filter", "limit"], ["limit"]),
  list_document_briefs: c(["profileId"]),
  set_status: c(["id", "to"]),
  void_document: c(["id", "reason"], ["reason"]),
  link_credit_note: c(["id", "originalId"]),
  add_payment: c(["payment"]),
  delete_payment: c(["id"]),
  list_payments: c(["documentId"]),
  document_balance: c(["id"]),
  home_summary: c(["profileId"]),
  home_overview: c(["profileId", "limit"], ["limit"]),
  parse_line_amounts: c(["currency", "lines"]),
  format_line_amounts: c(["currency", "lines"]),
  currency_digits: c(["code"]),
  render_preview: c(["typeId", "documentId", "layoutOverride", "pages"], ["documentId", "layoutOverride"]),
  issue_document: c(["id"]),
  regenerate_pdf: c(["id"]),
  check_issued_pdf: c(["id"]),
  print_pdf: c(["path", "title"]),
  open_pdf: c(["path"]),
  reveal_pdf: c(["path"]),
  save_pdf_as: c(["source", "dest"]),
  share_pdf: c(["path", "title"]),
  open_docs_folder: c(["profileId"]),
  choose_docs_folder: c(),
  document_check_code: c(["documentId"]),
  check_document_code: c(["number", "code"]),
  check_document_file: c(["path"]),
  range_summary: c(["profileId", "from", "to"]),
  range_summary_csv: c(["profileId", "from", "to"]),
  range_summary_pdf: c(["profileId", "from", "to"]),
  register_pdf: c(["profileId", "from", "to", "typeId"], ["typeId"]),
  party_statement_pdf: c(["profileId", "partyId"]),
  export_pack: c(["profileIds", "dest"]),
  export_setup: c(["profileIds", "dest"]),
  inspect_import: c(["path"]),
  apply_import: c(["path", "resolutions"]),
  // Exactly one of the two is given; the other travels as null.
  read_batch_list: c(["path", "text"], ["path", "text"]),
  check_batch: c(["rows"]),
  preview_batch_row: c(["typeId", "row", "signerId"], ["signerId"]),
  issue_batch: c(["typeId", "rows", "signerId"], ["signerId"]),
  recurring_sweep: c(),
});

// The program's commands the page never calls: the parties screen lists
// through `search_parties`, and the layout editor gets its layout warnings
// with each preview.
export const notCalledByPage = Object.freeze(["list_parties", "validate_layout"]);

// Keys the program takes as null that the page always fills, so the fake
// refuses null there: the page sends a layout's language in every call.
export const nullNeverSent = Object.freeze({
  preset_layout: Object.freeze(["lang"]),
});

// The frame's own refusals, worded as the back end words them, so a client
// mistake fails a screen test with the text the real window would show.
export function contractRefusal(name, args) {
  const spec = commandContract[name];
  if (!spec) return `command \`${name}\` not found`;
  if (args === null || typeof args !== "object" || Array.isArray(args)) {
    return `invalid args for command \`${name}\`: the arguments are not an object`;
  }
  for (const key of spec.keys) {
    if (!Object.hasOwn(args, key)) {
      return `invalid args \`${key}\` for command \`${name}\`: command ${name} missing required key ${key}`;
    }
    if (args[key] === null && !spec.nullable.includes(key)) {
      return `invalid args \`${key}\` for command \`${name}\`: invalid type: null, expected a value`;
    }
    if (args[key] === undefined) {
      return `invalid args \`${key}\` for command \`${name}\`: undefined is not JSON`;
    }
  }
  if (name === "read_batch_list" && (args.path === null) === (args.text === null)) {
    return "invalid args for command `read_batch_list`: give exactly one of `path` and `text`";
  }
  for (const key of Object.keys(args)) {
    if (!spec.keys.includes(key)) return `invalid args \`${key}\` for command \`${name}\`: unknown key ${key}`;
  }
  return null;
}
