#include "commands/check_commands.h"

#include <vector>

#include "app/db_lock.h"
#include "checkdoc/check_file.h"
#include "checkdoc/check_typed.h"
#include "checkdoc/stored_pdf.h"

namespace quorvane {

namespace {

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

CommandResult<IssuedPdfCheck> check_issued_pdf_command(CommandContext& ctx, const std::string& id) {
  auto r = verify_issued_pdf_files(ctx.db(), ctx.files(), id);
  if (!r) return unexpected(stored_pdf_error(r.error()));
  return std::move(r).value();
}

CommandResult<std::string> regenerate_pdf_command(CommandContext& ctx, const std::string& id) {
  auto r = restore_pdf_from_record(ctx.db(), ctx.files(), id);
  if (!r) return unexpected(stored_pdf_error(r.error()));
  return std::move(r).value();
}

}  // namespace quorvane
