/*
 * Ties the name of each command the page can call to the function that answers it. A line also
 * gives the keys and types of the arguments, whether the command is synchronous, a task or
 * blocking, and, for the last two, who takes the database mutex. builtin_command_specs builds
 * these lines as plain values, and builtin_commands turns them into one table that the whole
 * program shares. The functions themselves know nothing of the keys: "profileId" or "newPin" is
 * stated here and reaches the function as an ordinary parameter.
 */
#include "commands/table.h"

#include <string>

#include "commands/app_status_commands.h"
#include "commands/batch_commands.h"
#include "commands/catalog_commands.h"
#include "commands/check_commands.h"
#include "commands/draft_commands.h"
#include "commands/home_summary.h"
#include "commands/list_page_commands.h"
#include "commands/image_commands.h"
#include "commands/issuing_commands.h"
#include "commands/pack_commands.h"
#include "commands/party_commands.h"
#include "commands/pdf_action_commands.h"
#include "commands/payment_commands.h"
#include "commands/profile_commands.h"
#include "commands/report_commands.h"
#include "commands/sample_letterhead.h"
#include "commands/security_commands.h"
#include "commands/settings_commands.h"
#include "commands/signer_commands.h"
#include "commands/status_commands.h"
#include "commands/sync_commands.h"
#include "commands/type_commands.h"
#include "commands/update_commands.h"
#include "model/doctype_json.h"
#include "model/layout_json.h"
#include "model/line_json.h"

namespace quorvane {

// Beside a line's arguments, what the page's client adds: page_default (a
// value the page sends when its caller leaves the key out) and
// null_answer_is_absent (a null answer reaches the caller as absent).
std::vector<CommandSpec> builtin_command_specs() {
  // Arguments follow the order of the function's parameters after its connection or context. Two
  // of the same type can be swapped without a compile error: exchanging "id" and "originalId" of
  // link_credit_note would link the documents the wrong way round. With DbLock::Frame the function
  // runs with the mutex already held; with DbLock::Body it takes the mutex itself. The choice must
  // match the function: security_state asks the verifier before it locks, so it cannot run under
  // the frame's mutex. A page_default is written as JSON text, such as "false" or "{}".
  return {
      null_answer_is_absent(sync_command("currency_digits", currency_digits_command, arg<std::string>("code"))),
      sync_command("system_locale", system_locale_command),
      sync_command("preset_layout", preset_layout_command, decoded_arg("builtin", decode_preset_layout_arg),
                   optional_arg<Paper>("paper"), optional_arg<std::string>("lang")),
      sync_command("validate_layout", validate_layout_command, decoded_arg("layout", decode_validate_layout_arg)),
      sync_command("printed_fields", printed_fields_command, decoded_arg("layout", decode_validate_layout_arg),
                   arg<Purpose>("purpose")),
      sync_command("licences_text", licences_text_command),
      sync_command("label_set", label_set_command, arg<std::string>("lang")),
      task_command("get_ui_setting", DbLock::Frame, get_ui_setting_body, arg<std::string>("key")),
      task_command("set_ui_setting", DbLock::Frame, set_ui_setting_command, arg<std::string>("key"),
                   arg<std::string>("value")),

      // Profiles, app status, sample letterhead, signers, parties,
      // catalogue, images and document types.
      task_command("app_bootstrap", DbLock::Body, app_bootstrap_command),
      task_command("mark_first_run_seen", DbLock::Frame, mark_first_run_seen_command),
      task_command("set_mark_sent_after_share", DbLock::Frame, set_mark_sent_after_share_command, arg<bool>("on")),
      task_command("get_mark_sent_after_share", DbLock::Frame, get_mark_sent_after_share_command),
      task_command("get_profile", DbLock::Frame, select_profile_by_id, arg<std::string>("id")),
      task_command("list_profiles", DbLock::Frame, select_profiles, arg<bool>("includeArchived")),
      task_command("save_profile", DbLock::Frame, save_profile_body, arg<Profile>("profile")),
      task_command("set_active_profile", DbLock::Frame, set_active_profile_body, arg<std::string>("profileId")),
      task_command("get_type", DbLock::Frame, select_doc_type_by_id, arg<std::string>("id")),
      task_command("save_type", DbLock::Frame, save_doc_type, DocTypeArg{}),
      task_command("list_types", DbLock::Frame, select_doc_types_by_profile, arg<std::string>("profileId"),
                   arg<bool>("includeArchived")),
      task_command("missing_builtin_types", DbLock::Frame, select_missing_builtin_kinds,
                   arg<std::string>("profileId")),
      task_command("add_missing_builtin_types", DbLock::Frame, add_missing_builtin_types_command,
                   arg<std::string>("profileId")),
      task_command("list_signers", DbLock::Frame, select_signers_by_profile, arg<std::string>("profileId")),
      task_command("save_signer", DbLock::Frame, save_signer_body, arg<Signer>("signer")),
      task_command("delete_signer", DbLock::Frame, delete_signer_row, arg<std::string>("signerId")),
      task_command("make_default_signer", DbLock::Frame, make_signer_default, arg<std::string>("signerId")),
      task_command("import_image", DbLock::Body, import_image_command, arg<std::string>("profileId"),
                   arg<std::string>("kind"), arg<std::string>("path"),
                   page_default(arg<bool>("whiteTransparent"), "false")),
      task_command("import_signer_image", DbLock::Body, import_signer_image_command, arg<std::string>("signerId"),
                   arg<std::string>("path"), page_default(arg<bool>("whiteTransparent"), "false")),
      task_command("profile_marks", DbLock::Body, profile_marks_command, arg<std::string>("profileId")),
      task_command("search_parties", DbLock::Frame, search_parties_by_name, arg<std::string>("profileId"),
                   arg<std::string>("query"), arg<bool>("includeArchived")),
      task_command("list_parties", DbLock::Frame, select_parties_by_profile, arg<std::string>("profileId"),
                   arg<bool>("includeArchived")),
      task_command("save_party", DbLock::Frame, save_party_row, arg<Party>("party")),
      task_command("archive_party", DbLock::Frame, set_party_archived, arg<std::string>("id"),
                   arg<bool>("archived")),
      task_command("list_catalog", DbLock::Frame, select_catalog_lines_by_profile, arg<std::string>("profileId")),
      task_command("save_catalog_line", DbLock::Frame, save_catalog_line_row, arg<CatalogLine>("line")),
      task_command("delete_catalog_line", DbLock::Frame, delete_catalog_line_row, arg<std::string>("id")),
      task_command("load_sample_letterhead", DbLock::Frame, load_sample_letterhead_body),

      // Drafts, statuses, voiding, credit-note links, payments, balances
      // and the home summary.
      sync_command("parse_line_amounts", parse_line_amounts_command, arg<std::string>("currency"),
                   arg<std::vector<LineAmountsText>>("lines")),
      sync_command("format_line_amounts", format_line_amounts_command, arg<std::string>("currency"),
                   arg<std::vector<LineAmounts>>("lines")),
      task_command("new_document", DbLock::Frame, create_draft_document, arg<std::string>("profileId"),
                   arg<std::string>("typeId")),
      task_command("get_document", DbLock::Frame, select_document_by_id, arg<std::string>("id")),
      task_command("save_draft", DbLock::Frame, save_typed_draft_body, arg<Document>("document"),
                   optional_arg<std::string>("partyId"), optional_arg<std::vector<LineAmountsText>>("lineTexts")),
      task_command("duplicate_document", DbLock::Frame, duplicate_document_body, arg<std::string>("id"),
                   optional_arg<std::string>("targetTypeId")),
      task_command("delete_document", DbLock::Frame, delete_document_body, arg<std::string>("id")),
      task_command("list_documents", DbLock::Frame, list_documents_body, arg<std::string>("profileId"),
                   page_default(arg<DocumentFilter>("filter"), "{}")),
      task_command("list_document_rows", DbLock::Frame, list_document_rows_body, arg<std::string>("profileId"),
                   page_default(arg<DocumentFilter>("filter"), "{}"), optional_arg<std::uint32_t>("limit")),
      task_command("list_document_page", DbLock::Frame, list_document_page_body, arg<std::string>("profileId"),
                   arg<DocumentPageRequest>("page")),
      task_command("list_document_briefs", DbLock::Frame, list_document_briefs_body, arg<std::string>("profileId")),
      task_command("list_latest_documents", DbLock::Frame, list_latest_documents_body, arg<std::string>("profileId"),
                   arg<std::uint32_t>("count")),
      task_command("list_credit_candidates", DbLock::Frame, list_credit_candidates_body, arg<std::string>("profileId"),
                   arg<std::string>("currency"), arg<std::string>("creditNoteId")),
      task_command("list_linked_credit_notes", DbLock::Frame, list_linked_credit_notes_body,
                   arg<std::string>("profileId"), arg<std::string>("documentId")),
      null_answer_is_absent(task_command("get_document_party_id", DbLock::Frame, select_document_party_id,
                                         arg<std::string>("id"))),
      task_command("set_status", DbLock::Frame, set_status_body, arg<std::string>("id"), arg<Status>("to")),
      task_command("void_document", DbLock::Frame, void_document_body, arg<std::string>("id"),
                   optional_arg<std::string>("reason")),
      task_command("link_credit_note", DbLock::Frame, link_credit_note_body, arg<std::string>("id"),
                   arg<std::string>("originalId")),
      task_command("add_payment", DbLock::Frame, add_payment_body, arg<Payment>("payment")),
      task_command("list_payments", DbLock::Frame, list_payments_body, arg<std::string>("documentId")),
      task_command("delete_payment", DbLock::Frame, delete_payment_body, arg<std::string>("id")),
      task_command("document_balance", DbLock::Frame, document_balance_command, arg<std::string>("id")),
      task_command("home_summary", DbLock::Frame, home_summary_command, arg<std::string>("profileId")),
      task_command("home_overview", DbLock::Frame, home_overview_command, arg<std::string>("profileId"),
                   optional_arg<std::uint32_t>("limit")),
      task_command("home_open_page", DbLock::Frame, home_open_page_command, arg<std::string>("profileId"),
                   optional_arg<std::string>("after"), arg<std::uint32_t>("limit")),

      // The PIN lock and the biometric unlock.
      task_command("set_pin", DbLock::Frame, set_pin_command, arg<std::string>("pin")),
      task_command("clear_pin", DbLock::Frame, clear_pin_command),
      task_command("unlock_pin", DbLock::Frame, unlock_pin_command, arg<std::string>("pin")),
      blocking_command("security_state", DbLock::Body, security_state_command),
      blocking_command("set_biometric", DbLock::Body, set_biometric_command, arg<bool>("enabled")),
      blocking_command("unlock_biometric", DbLock::Body, unlock_biometric_command),
      blocking_command("forgot_pin", DbLock::Body, forgot_pin_command, arg<std::string>("newPin")),
      // Issuing, the preview and check codes.
      blocking_command("issue_document", DbLock::Frame, issue_document_command, arg<std::string>("id")),
      blocking_command("render_preview", DbLock::Body, render_preview_command, arg<std::string>("typeId"),
                       optional_arg<std::string>("documentId"),
                       decoded_arg("layoutOverride", decode_layout_override_arg), arg<std::string>("pages")),
      task_command("document_check_code", DbLock::Frame, document_check_code_body,
                   arg<std::string>("documentId")),

      // Reports of one profile: the range summary, its files, the register
      // and the statement of account.
      task_command("range_summary", DbLock::Frame, range_summary_command, arg<std::string>("profileId"),
                   arg<std::string>("from"), arg<std::string>("to")),
      blocking_command("range_summary_csv", DbLock::Frame, range_summary_csv_command, arg<std::string>("profileId"),
                       arg<std::string>("from"), arg<std::string>("to")),
      blocking_command("range_summary_pdf", DbLock::Frame, range_summary_pdf_command, arg<std::string>("profileId"),
                       arg<std::string>("from"), arg<std::string>("to")),
      blocking_command("register_pdf", DbLock::Frame, register_pdf_command, arg<std::string>("profileId"),
                       arg<std::string>("from"), arg<std::string>("to"), optional_arg<std::string>("typeId")),
      blocking_command("party_statement_pdf", DbLock::Frame, party_statement_pdf_command,
                       arg<std::string>("profileId"), arg<std::string>("partyId")),

      // Checks of issued documents, their stored PDFs, and what the page
      // does with a PDF on disk and with the documents folder.
      task_command("check_document_code", DbLock::Frame, check_document_code_body, arg<std::string>("number"),
                   arg<std::string>("code")),
      task_command("check_document_file", DbLock::Body, check_document_file_command, arg<std::string>("path")),
      blocking_command("check_issued_pdf", DbLock::Frame, check_issued_pdf_command, arg<std::string>("id")),
      blocking_command("regenerate_pdf", DbLock::Frame, regenerate_pdf_command, arg<std::string>("id")),
      blocking_command("print_pdf", DbLock::Body, print_pdf_command, arg<std::string>("path"),
                       arg<std::string>("title")),
      blocking_command("open_pdf", DbLock::Body, open_pdf_command, arg<std::string>("path")),
      blocking_command("reveal_pdf", DbLock::Body, reveal_pdf_command, arg<std::string>("path")),
      blocking_command("save_pdf_as", DbLock::Frame, save_pdf_as_command, arg<std::string>("source"),
                       arg<std::string>("dest")),
      blocking_command("share_pdf", DbLock::Body, share_pdf_command, arg<std::string>("path"),
                       arg<std::string>("title")),
      blocking_command("open_docs_folder", DbLock::Body, open_docs_folder_command, arg<std::string>("profileId")),
      null_answer_is_absent(blocking_command("choose_docs_folder", DbLock::Frame, choose_docs_folder_command)),

      // Updates, from the compiled-in release channel.
      update_check_spec(program_update_setup()),
      update_install_spec(program_update_setup()),
      // Batch lists, batch issue and the recurring sweep.
      task_command("read_batch_list", DbLock::None, read_batch_list_command, optional_arg<std::string>("path"),
                   optional_arg<std::string>("text")),
      task_command("check_batch", DbLock::Body, check_batch_command, arg<std::vector<BatchRow>>("rows"),
                   optional_arg<std::string>("typeId")),
      blocking_command("preview_batch_row", DbLock::Body, preview_batch_row_command, arg<std::string>("typeId"),
                       arg<BatchRow>("row"), optional_arg<std::string>("signerId")),
      blocking_command("issue_batch", DbLock::Frame, issue_batch_command, arg<std::string>("typeId"),
                       arg<std::vector<BatchRow>>("rows"), optional_arg<std::string>("signerId")),
      blocking_command("recurring_sweep", DbLock::Frame, recurring_sweep_command),
      // The data pack: export, inspection and import.
      blocking_command("export_pack", DbLock::Frame, export_pack_command,
                       arg<std::vector<std::string>>("profileIds"), arg<std::string>("dest")),
      blocking_command("export_setup", DbLock::Frame, export_setup_command, arg<ProfileSelection>("profileIds"),
                       arg<std::string>("dest")),
      blocking_command("inspect_import", DbLock::Body, inspect_import_command, arg<std::string>("path")),
      blocking_command("apply_import", DbLock::Body, apply_import_command, arg<std::string>("path"),
                       arg<std::map<std::string, NumberingResolution>>("resolutions")),
  };
}

// Answers the same table at every call, by reference, so callers need not copy it. The table is
// const: a command is added by a new line in builtin_command_specs, not while the program runs.
// Calling builtin_command_specs directly builds a fresh list instead and leaves this table as it
// is.
const CommandTable& builtin_commands() {
  // Built at the first call, not at program start, so the update setup used by the two update
  // lines is also asked for at that moment. The language lets one thread build a local static
  // while others wait for it, so simultaneous first calls still share one table. Nothing that runs
  // while the lines are being built may call builtin_commands: entering the initialization again
  // on the same thread is undefined behaviour.
  static const CommandTable table(builtin_command_specs());
  // The reference stays valid until static objects are destroyed at program exit, so it may be
  // kept but must not be used from a destructor that runs after the table's own.
  return table;
}

}  // namespace quorvane
