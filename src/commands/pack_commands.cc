#include "commands/pack_commands.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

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

// Passes a pack command's progress on to the page: at most four times a
// second, so the page is not flooded, but always at a phase's first and
// last step, so the page sees where each phase begins and ends.
class ProgressEvents {
 public:
  ProgressEvents(const CommandContext& ctx, std::string_view operation) : emit_(ctx.env().emit), operation_(operation) {}

  void send(std::string_view phase, std::uint64_t done, std::uint64_t total) {
    if (!emit_) return;
    const auto now = std::chrono::steady_clock::now();
    const bool edge = phase != phase_ || done == 0 || done >= total;
    if (!edge && now - last_ < std::chrono::milliseconds(250)) return;
    phase_ = std::string(phase);
    last_ = now;
    emit_(kPackProgressEvent, "{\"operation\":\"" + std::string(operation_) + "\",\"phase\":\"" + phase_ +
                                  "\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}");
  }

  PackProgress phase(std::string_view name) {
    if (!emit_) return {};
    send(name, 0, 0);
    return [this, name = std::string(name)](std::uint64_t done, std::uint64_t total) { send(name, done, total); };
  }

 private:
  const std::function<void(std::string_view, std::string)>& emit_;
  std::string_view operation_;
  std::string phase_;
  std::chrono::steady_clock::time_point last_{};
};

// An import's failure as the command answers it: the refusals the page
// names keep their kinds and data.
CommandError import_refusal(const ImportError& e) {
  using K = CommandError::Kind;
  K kind = K::Import;
  switch (e.kind()) {
    case ImportError::Kind::NoNumber: kind = K::PackNoNumber; break;
    case ImportError::Kind::IdTwice: kind = K::PackIdTwice; break;
    case ImportError::Kind::NumberBeyond: kind = K::PackNumberBeyond; break;
    default: return CommandError::import_error(e);
  }
  std::vector<ErrorDetail> detail;
  for (const ImportError::Detail& d : e.detail()) detail.push_back({d.name, d.value});
  return CommandError::with_detail(kind, e.text(), std::move(detail));
}

// The pack file at `path` as `pack`'s reading found it. The time is taken
// after the read: a write that lands during the read moves it, and the
// apply's reading, made later, then finds another time.
FileMark pack_file_mark_of(CommandContext& ctx, const std::string& path, const PreparedImport& pack) {
  const PackFileMark read = pack_file_mark(pack.contents);
  FileMark mark{.path = path, .size = read.size, .modified_ns = 0, .digest = read.directory};
  if (auto st = ctx.files().stat(path); st && *st) mark.modified_ns = (*st)->modified_ns;
  return mark;
}

CommandError pack_changed(const std::string& path) {
  return CommandError::with_detail(CommandError::Kind::PackChanged,
                                   "refused: this file changed since you looked at it: look at it again",
                                   {{"path", path}});
}

CommandResult<ExportResult> write_built(CommandContext& ctx, Connection& db, ExportResultOf<BuiltPack> built,
                                        const std::string& dest, ProgressEvents& events) {
  if (!built) return unexpected(command_error_from_export(built.error()));
  auto in_progress = WriteInProgress::begin(db, dest, !books_read_only(ctx));
  if (!in_progress) return unexpected(CommandError::db(in_progress.error()));
  if (auto written = write_atomic(ctx.files(), db, dest, built->pack, events.phase("writing")); !written) {
    // The partial file goes with the failure: on a full disk the answer
    // names the folder and says so.
    if (written.error().kind() == ExportError::Kind::Io && platform::is_disk_full(written.error().io_code())) {
      return unexpected(CommandError::io_text(platform::full_disk_text(destination_folder(dest))));
    }
    return unexpected(command_error_from_export(written.error()));
  }
  return ExportResult{dest, built->counts};
}

}  // namespace

CommandResult<ExportResult> export_pack_to_file(CommandContext& ctx, Connection& db,
                                                const std::vector<std::string>& ids, const std::string& dest) {
  ProgressEvents events(ctx, "export");
  (void)events.phase("collecting");
  QV_ASSIGN_OR_RETURN(ExportResult result, write_built(ctx, db, build_pack_zip(db, ids), dest, events));
  // Read-only books keep the date of the last export they could record.
  if (books_read_only(ctx)) return result;
  // The pack is whole and closed by now: a date that cannot be stored
  // does not make the backup fail, or the user would not trust a file
  // that restores.
  if (auto stored = upsert_setting(db, setting_keys::kLastExportAt, command_today_iso(ctx.clock())); !stored) {
    result.warning = ExportWarning{.code = "backup_date_not_recorded",
                                   .message = "the backup is complete; its date could not be recorded: " +
                                              stored.error().text(),
                                   .error = stored.error().text()};
  }
  return result;
}

CommandResult<ExportResult> export_setup_to_file(CommandContext& ctx, Connection& db,
                                                 const ProfileSelection& selection, const std::string& dest) {
  ExportResultOf<std::vector<std::string>> ids = resolve_profile_selection(selection, db);
  if (!ids) return unexpected(command_error_from_export(ids.error()));
  ProgressEvents events(ctx, "export");
  return write_built(ctx, db, build_setup_zip(db, *ids), dest, events);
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
  ProgressEvents events(ctx, "inspect");
  // Its images are decoded as the import decodes them, so that the report
  // refuses what the import would.
  ImportResult<PreparedImport> pack = prepare_import(ctx.files(), path, events.phase("reading"));
  if (!pack) return unexpected(import_refusal(pack.error()));
  const FileMark mark = pack_file_mark_of(ctx, path, *pack);
  const std::int64_t now = ctx.clock().now_unix_secs();
  const std::optional<std::int64_t> said = read_export_time_at_most(pack->contents, now);
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  ImportResult<ImportReport> report = inspect_prepared_pack(guard.connection(), *pack);
  if (!report) return unexpected(import_refusal(report.error()));
  if (said) {
    report->manifest.exported_at = *said;
    report->exported_at_read_as = now;
  }
  ctx.state().inspected_pack.remember(mark);
  return PreEncodedJson{serialize_import_report(*report)};
}

CommandResult<ImportSummary> apply_import_command(CommandContext& ctx, const std::string& path,
                                                  const std::map<std::string, NumberingResolution>& resolutions) {
  ProgressEvents events(ctx, "import");
  ImportResult<PreparedImport> pack = prepare_import(ctx.files(), path, events.phase("reading"));
  if (!pack) return unexpected(import_refusal(pack.error()));
  // Checked before anything is written: the plan the user chose from is the
  // inspected file's. An apply no inspection of this path came before has
  // no plan to hold the file to.
  if (const std::optional<FileMark> inspected = ctx.state().inspected_pack.of(path);
      inspected && *inspected != pack_file_mark_of(ctx, path, *pack)) {
    return unexpected(pack_changed(path));
  }
  (void)read_export_time_at_most(pack->contents, ctx.clock().now_unix_secs());
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  PdfStoreResult<std::filesystem::path> root = resolve_docs_folder(guard.connection(), ctx.env().docs_root);
  if (!root) return unexpected(CommandError::message_of(root.error()));
  ImportResult<ImportSummary> summary =
      apply_prepared_import(guard.connection(), ctx.files(), *root, *pack, resolutions, events.phase("writing"));
  if (!summary) return unexpected(import_refusal(summary.error()));
  return std::move(summary).value();
}

}  // namespace quorvane
