#include "commands/pack_commands.h"

#include "app/db_lock.h"
#include "commands/command_dates.h"
#include "commands/partial_writes.h"
#include "db/settings.h"
#include "import/inspect.h"
#include "pdfstore/docs_folder.h"

namespace quorvane {

CommandError command_error_from_export(const ExportError& e) {
  if (e.kind() == ExportError::Kind::Io) return CommandError::io(e.io_code());
  return CommandError::export_error(e);
}

namespace {

bool books_read_only(CommandContext& ctx) { return ctx.state().read_only_refusal.has_value(); }

CommandResult<ExportResult> write_built(CommandContext& ctx, Connection& db, ExportResultOf<BuiltPack> built,
                                        const std::string& dest) {
  if (!built) return unexpected(command_error_from_export(built.error()));
  auto in_progress = WriteInProgress::begin(db, dest, !books_read_only(ctx));
  if (!in_progress) return unexpected(CommandError::db(in_progress.error()));
  if (auto written = write_atomic(ctx.files(), db, dest, built->pack); !written) {
    return unexpected(command_error_from_export(written.error()));
  }
  return ExportResult{dest, built->counts};
}

}  // namespace

CommandResult<ExportResult> export_pack_to_file(CommandContext& ctx, Connection& db,
                                                const std::vector<std::string>& ids, const std::string& dest) {
  QV_ASSIGN_OR_RETURN(ExportResult result, write_built(ctx, db, build_pack_zip(db, ids), dest));
  // Read-only books keep the date of the last export they could record.
  if (books_read_only(ctx)) return result;
  if (auto stored = upsert_setting(db, setting_keys::kLastExportAt, command_today_iso(ctx.clock())); !stored) {
    return unexpected(CommandError::db(stored.error()));
  }
  return result;
}

CommandResult<ExportResult> export_setup_to_file(CommandContext& ctx, Connection& db,
                                                 const ProfileSelection& selection, const std::string& dest) {
  ExportResultOf<std::vector<std::string>> ids = resolve_profile_selection(selection, db);
  if (!ids) return unexpected(command_error_from_export(ids.error()));
  return write_built(ctx, db, build_setup_zip(db, *ids), dest);
}

CommandResult<ExportResult> export_pack_command(CommandContext& ctx, const std::vector<std::string>& profile_ids,
                                                const std::string& dest) {
  return export_pack_to_file(ctx, ctx.db(), profile_ids, dest);
}

CommandResult<ExportResult> export_setup_command(CommandContext& ctx, const ProfileSelection& profile_ids,
                                                 const std::string& dest) {
  return export_setup_to_file(ctx, ctx.db(), profile_ids, dest);
}

// Both import commands read the pack, and decode its images, before they
// take the database lock: the file needs no database, and a large or
// hostile pack then holds up no other command while it is read or refused.

CommandResult<PreEncodedJson> inspect_import_command(CommandContext& ctx, const std::string& path) {
  ImportResult<PackContents> contents = read_pack(ctx.files(), path);
  if (!contents) return unexpected(CommandError::import_error(contents.error()));
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  ImportResult<ImportReport> report = inspect_pack(guard.connection(), *contents);
  if (!report) return unexpected(CommandError::import_error(report.error()));
  return PreEncodedJson{serialize_import_report(*report)};
}

CommandResult<ImportSummary> apply_import_command(CommandContext& ctx, const std::string& path,
                                                  const std::map<std::string, NumberingResolution>& resolutions) {
  ImportResult<PreparedImport> pack = prepare_import(ctx.files(), path);
  if (!pack) return unexpected(CommandError::import_error(pack.error()));
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  Result<std::filesystem::path, std::string> root = resolve_docs_folder(guard.connection(), ctx.env().docs_root);
  if (!root) return unexpected(CommandError::message(std::move(root).error()));
  ImportResult<ImportSummary> summary = apply_prepared_import(guard.connection(), ctx.files(), *root, *pack, resolutions);
  if (!summary) return unexpected(CommandError::import_error(summary.error()));
  return std::move(summary).value();
}

}  // namespace quorvane
