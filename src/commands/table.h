#pragma once
// The table of the program's commands. A command joins the program by one
// line in table.cc, once its body exists.

#include <span>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/dispatcher.h"

namespace quorvane {

// The lines of the table, for a caller that builds a table of its own
// around them (the tests add commands of their own).
std::vector<CommandSpec> builtin_command_specs();

// The program's table, built once. Any thread.
const CommandTable& builtin_commands();

// The commands answered on the main thread, and those whose bodies run on
// the blocking pool. A command of the table that is in neither list runs
// its body inline on a worker.
inline constexpr std::string_view kSyncCommands[] = {
    "parse_line_amounts", "currency_digits", "system_locale",   "opened_files",    "licences_text",
    "format_line_amounts", "label_set",      "preset_layout",   "validate_layout",
};
inline constexpr std::string_view kBlockingCommands[] = {
    "issue_document",    "regenerate_pdf",  "render_preview",     "preview_batch_row", "issue_batch",
    "recurring_sweep",   "print_pdf",       "open_pdf",           "save_pdf_as",       "share_pdf",
    "reveal_pdf",        "open_docs_folder", "choose_docs_folder", "range_summary_pdf", "range_summary_csv",
    "register_pdf",      "party_statement_pdf", "export_pack",    "export_setup",      "inspect_import",
    "apply_import",      "check_issued_pdf", "security_state",    "set_biometric",     "unlock_biometric",
    "forgot_pin",
    "update_check",      "update_install",
};

}  // namespace quorvane
