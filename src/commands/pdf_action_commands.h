#pragma once
// What the page does with a PDF that lies on disk, and with the documents
// folder. All run on the blocking pool. None reads or changes a document:
// each acts on the path the page sends, exactly as sent.
//
//   print_pdf, open_pdf, reveal_pdf, share_pdf, open_docs_folder (body
//     lock): take the database mutex only to honour its poisoned mark (and,
//     for the folder, to resolve it), and release it before the desktop is
//     asked, so a slow viewer, file manager or printer never holds it;
//   save_pdf_as (frame lock): the copy is made under the mutex;
//   choose_docs_folder (frame lock): there is no folder panel here.

#include <string>

#include "app/command.h"

namespace quorvane {

// The answer of print_pdf when printing fell back to opening.
inline constexpr std::string_view kPrintFallbackLine = "quorvane: printing fell back to opening the PDF: ";

CommandResult<std::string> print_pdf_command(CommandContext& ctx, const std::string& path, const std::string& title);
CommandResult<void> open_pdf_command(CommandContext& ctx, const std::string& path);
CommandResult<std::string> reveal_pdf_command(CommandContext& ctx, const std::string& path);
CommandResult<std::string> save_pdf_as_command(CommandContext& ctx, const std::string& source,
                                               const std::string& dest);
CommandResult<std::string> share_pdf_command(CommandContext& ctx, const std::string& path, const std::string& title);
CommandResult<void> open_docs_folder_command(CommandContext& ctx, const std::string& profile_id);
CommandResult<void> choose_docs_folder_command(CommandContext& ctx);

}  // namespace quorvane
