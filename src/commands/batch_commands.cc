/*
 * Connects the batch and recurring-sweep requests to the code that does the work, turning the
 * errors of storage, typesetting and list reading into command errors. No state is kept between
 * calls: rows and type arrive anew with each request, so a type accepted by the check is tested
 * again for the preview and for the issue. Those two share make_batch_draft as the callback that
 * creates a row's document, and both need the context's typesetting world.
 */
#include "commands/batch_commands.h"

#include <utility>

#include "app/db_lock.h"
#include "batch/batch_check.h"
#include "batch/batch_issue.h"
#include "batch/batch_list.h"
#include "batch/recurring_sweep.h"
#include "commands/command_dates.h"
#include "commands/draft_commands.h"
#include "db/types.h"
#include "model/printed_fields.h"
#include "pdfstore/docs_folder.h"
#include "render/world.h"

namespace quorvane {

namespace {

// BatchNeedsLines for a type a list cannot issue; a missing type is left to
// the caller, which reports it as it reports any other.
CommandResult<void> refuse_type_needing_lines(Connection& db, std::string_view type_id) {
  // Success does not prove that the type exists. NotFound has to be tested before the general
  // failure, or a missing type would be answered from here as a database error.
  DbResult<DocType> type = select_doc_type_by_id(db, type_id);
  if (!type && type.error().kind() == DbError::Kind::NotFound) return {};
  if (!type) return unexpected(CommandError::db(type.error()));
  if (batch_type_allowed(*type)) return {};
  return unexpected(CommandError::batch_needs_lines(std::string(kBatchNeedsLines), type->name));
}

// A batch document starts as the same draft as one the page makes by hand.
PdfStoreResult<Document> make_batch_draft(Connection& db, std::string_view profile_id, std::string_view type_id) {
  CommandResult<Document> draft = create_draft_document(db, profile_id, type_id);
  if (!draft) {
    std::string text = draft.error().text();
    // The batch code sees only PdfStoreError, so whether storage failed is carried over in the
    // choice of constructor; the text alone would lose it.
    return unexpected(draft.error().storage_failure() ? PdfStoreError::storage_message(std::move(text))
                                                      : PdfStoreError::message(std::move(text)));
  }
  return std::move(draft).value();
}

// The pointer is borrowed and the environment keeps ownership. A context without a world answers
// an error, so callers may dereference a successful result unchecked.
CommandResult<TypesettingWorld*> batch_world(CommandContext& ctx) {
  if (!ctx.env().world) return unexpected(CommandError::message("typesetting is not available here"));
  return ctx.env().world.get();
}

// The row's preview as read under the database lock; the engine works after
// the lock is let go, as for render_preview.
CommandResult<PreviewJob> read_batch_preview_job(CommandContext& ctx, TypesettingWorld& world,
                                                 const std::string& type_id, const BatchRow& row,
                                                 const std::optional<std::string>& signer_id) {
  // The guard ends with this function, so whatever the engine needs from the database has to be in
  // the job by the time it is returned.
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  QV_TRY(refuse_type_needing_lines(guard.connection(), type_id));
  PdfStoreResult<PreviewJob> job =
      prepare_batch_preview(guard.connection(), world, type_id, row, signer_id, make_batch_draft);
  if (!job) return unexpected(command_error_from_pdfstore(job.error()));
  return std::move(job).value();
}

}  // namespace

// The two tests catch different types: sales and purchase are ruled out whatever their layout, and
// the layout test then rules out the rest that print a line table. A type of another purpose with
// such a layout therefore still gives false.
bool batch_type_allowed(const DocType& type) {
  return type.purpose != Purpose::sales && type.purpose != Purpose::purchase && !layout_prints_line_table(type.layout);
}

CommandResult<BatchList> read_batch_list_command(CommandContext& ctx, const std::optional<std::string>& path,
                                                 const std::optional<std::string>& text) {
  // A path wins when both are given, and neither gives the Empty error. Text is measured in bytes
  // before it is parsed; a text of exactly kMaxBatchListTextBytes still goes through, one byte
  // more is TooLarge.
  BatchListResult list = path   ? read_batch_file(ctx.files(), *path)
                         : text ? (text->size() > kMaxBatchListTextBytes
                                       ? BatchListResult(unexpected(BatchListError{.kind = BatchListError::Kind::TooLarge}))
                                       : parse_batch_text(*text))
                                : BatchListResult(unexpected(BatchListError{.kind = BatchListError::Kind::Empty}));
  if (!list) {
    const BatchListError& e = list.error();
    using K = BatchListError::Kind;
    // Only these two kinds are answered with a line number; for the others the field is withheld,
    // so the caller is not shown a number for an error that is not reported by line. The reason is
    // likewise sent for Unreadable alone.
    const bool names_line = e.kind == K::UnclosedQuote || e.kind == K::TooManyCells;
    return unexpected(CommandError::batch_list(e.text(), e.code(), names_line ? std::optional(e.line) : std::nullopt,
                                               e.kind == K::Unreadable ? std::optional(e.reason) : std::nullopt));
  }
  return std::move(list).value();
}

CommandResult<PreEncodedJson> check_batch_command(CommandContext& ctx, const std::vector<BatchRow>& rows,
                                                  const std::optional<std::string>& type_id) {
  // The guard lives only inside this block, so the mutex is free again before the rows are
  // checked, however many there are.
  if (type_id) {
    QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
    // A missing type must fail here, unlike in refuse_type_needing_lines, because check_batch_rows
    // is given only the rows and would not notice it.
    QV_ASSIGN_OR_RETURN(const DocType type, select_doc_type_by_id(guard.connection(), *type_id));
    if (!batch_type_allowed(type)) {
      return unexpected(CommandError::batch_needs_lines(std::string(kBatchNeedsLines), type.name));
    }
  }
  return PreEncodedJson{serialize_batch_problems(check_batch_rows(rows))};
}

CommandResult<PreviewResult> preview_batch_row_command(CommandContext& ctx, const std::string& type_id,
                                                       const BatchRow& row,
                                                       const std::optional<std::string>& signer_id) {
  // Asked for first, so a context without typesetting is answered without waiting for the database
  // mutex.
  QV_ASSIGN_OR_RETURN(TypesettingWorld* const world, batch_world(ctx));
  QV_ASSIGN_OR_RETURN(const PreviewJob job, read_batch_preview_job(ctx, *world, type_id, row, signer_id));
  PdfStoreResult<PreviewResult> preview = typeset_preview(*world, job);
  if (!preview) return unexpected(command_error_from_pdfstore(preview.error()));
  return std::move(preview).value();
}

CommandResult<PreEncodedJson> issue_batch_command(CommandContext& ctx, const std::string& type_id,
                                                  const std::vector<BatchRow>& rows,
                                                  const std::optional<std::string>& signer_id) {
  // A row of a list holds no lines, so such a type would issue numbered
  // documents with nothing on them.
  QV_TRY(refuse_type_needing_lines(ctx.db(), type_id));
  // Resolved once, before any row is worked on: a failure issues nothing, and the whole list is
  // given the same root.
  PdfStoreResult<std::filesystem::path> root = resolve_docs_folder(ctx.db(), ctx.env().docs_root);
  if (!root) return unexpected(CommandError::message_of(root.error()));
  QV_ASSIGN_OR_RETURN(TypesettingWorld* const world, batch_world(ctx));
  const PdfStoreEnv env{.files = ctx.files(), .world = *world};
  PdfStoreResult<BatchOutcome> outcome =
      issue_batch_rows(ctx.db(), env, root.value(), type_id, rows, signer_id, make_batch_draft);
  if (!outcome) return unexpected(command_error_from_pdfstore(outcome.error()));
  json::JsonResult<std::string> text = encode_batch_outcome_json(outcome.value());
  if (!text) return unexpected(CommandError::json(text.error()));
  return PreEncodedJson{std::move(text).value()};
}

CommandResult<PreEncodedJson> recurring_sweep_command(CommandContext& ctx) {
  // The day is taken from the clock once, as a local date, so a sweep that runs past midnight
  // still works with a single "today".
  DbResult<SweepResult> swept = run_recurring_sweep(ctx.db(), command_today_iso(ctx.clock()));
  if (!swept) return unexpected(CommandError::db(swept.error()));
  return PreEncodedJson{write_sweep_result_json(swept.value())};
}

}  // namespace quorvane
