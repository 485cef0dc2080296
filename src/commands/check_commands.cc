/*
 * Checks PDF files against what is stored and translates the failures into command errors. A
 * chosen file is read completely first, and its bytes are then moved into the check under a guard
 * taken here. The two commands for a stored document instead use the context's connection
 * throughout, and let a pending start move finish before they look at the file.
 */
#include "commands/check_commands.h"

#include <vector>

#include "app/db_lock.h"
#include "checkdoc/check_file.h"
#include "checkdoc/check_typed.h"
#include "checkdoc/stored_pdf.h"
#include "pdfstore/start_moves.h"

namespace quorvane {

namespace {

// The database and file errors are dereferenced only under the kind they belong to. With no
// default label, a compiler can warn when a new kind is left out; the return after the switch
// covers a value outside the listed ones.
CommandError stored_pdf_error(const StoredPdfError& e) {
  switch (e.kind()) {
    case StoredPdfError::Kind::Db: return CommandError::db(*e.db_error());
    case StoredPdfError::Kind::NotIssued: return CommandError::not_issued();
    case StoredPdfError::Kind::ImportedDuplicate: return CommandError::imported_duplicate();
    case StoredPdfError::Kind::Io: return CommandError::io(e.file_error()->code);
  }
  return CommandError::not_issued();
}

}  // namespace

CommandResult<FileCheckResult> check_document_file_command(CommandContext& ctx, const std::string& path) {
  auto bytes = read_pdf_for_check(ctx.files(), path);
  if (!bytes) return unexpected(CommandError::file_rejected(bytes.error().text()));
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  auto r = check_document_file_body(guard.connection(), std::move(bytes).value());
  if (!r) return unexpected(CommandError::db(r.error()));
  return std::move(r).value();
}

namespace {

// A document whose file the start still has to put in place gets it first,
// so that its check or its copy does not find it missing meanwhile.
void finish_start_move(CommandContext& ctx, const std::string& id) {
  // An environment without pdf_moves has nothing to finish. No outcome is passed on, so the check
  // or restore that follows runs either way and gives its own answer.
  if (ctx.env().pdf_moves) ctx.env().pdf_moves->finish_for_document(ctx.db(), ctx.files(), id);
}

}  // namespace

CommandResult<IssuedPdfCheck> check_issued_pdf_command(CommandContext& ctx, const std::string& id) {
  finish_start_move(ctx, id);
  auto r = verify_issued_pdf_files(ctx.db(), ctx.files(), id);
  if (!r) return unexpected(stored_pdf_error(r.error()));
  return std::move(r).value();
}

CommandResult<std::string> regenerate_pdf_command(CommandContext& ctx, const std::string& id) {
  finish_start_move(ctx, id);
  auto r = restore_pdf_from_record(ctx.db(), ctx.files(), id);
  if (!r) return unexpected(stored_pdf_error(r.error()));
  return std::move(r).value();
}

}  // namespace quorvane
