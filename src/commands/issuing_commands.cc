/*
 * Issues a draft and typesets its preview, and turns the failures of both into command errors.
 * Issuing works through ctx.db() from start to end, while the preview takes the database lock
 * itself in read_preview_job, gets a PreviewJob back and typesets from that alone. Both fetch the
 * engine through command_world before their main work. A lower failure passes through
 * command_error_from_pdfstore, which hands the two credit kinds on to builders of their own.
 */
#include "commands/issuing_commands.h"

#include "app/db_lock.h"
#include "checkdoc/check_code.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue.h"
#include "pdfstore/preview.h"
#include "render/world.h"

namespace quorvane {

namespace {

// The typesetting world the host owns. A table without one (a test's own)
// cannot typeset; the commands here say so instead of failing on null.
CommandResult<TypesettingWorld*> command_world(CommandContext& ctx) {
  if (!ctx.env().world) return unexpected(CommandError::message("typesetting is not available here"));
  // A borrowed pointer that is never null here, so callers dereference it without a check of their
  // own.
  return ctx.env().world.get();
}

// What the preview typesets, read under the database lock, which is let go
// before the engine works: a long document does not hold every other
// command meanwhile.
CommandResult<PreviewJob> read_preview_job(CommandContext& ctx, TypesettingWorld& world, const std::string& type_id,
                                           const std::optional<std::string>& document_id,
                                           const std::optional<Layout>& layout_override, PreviewPages pages) {
  // The guard is a local, so the lock ends when this function returns and the caller typesets
  // without it. Taking the guard in render_preview_command instead would hold the lock through the
  // typesetting.
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  PdfStoreResult<PreviewJob> job =
      prepare_preview_for_type(guard.connection(), world, type_id, document_id, layout_override, pages);
  if (!job) return unexpected(command_error_from_pdfstore(job.error()));
  return std::move(job).value();
}

}  // namespace

CommandError command_error_from_pdfstore(const PdfStoreError& e) {
  // The kind decides which accessor may be dereferenced: db_error() under Db, credit_cap() under
  // CreditCap, with no null check in between. A new kind that carries data needs its own case
  // here, or only message_of answers for it.
  switch (e.kind()) {
    case PdfStoreError::Kind::Db:
      return CommandError::db(*e.db_error());
    case PdfStoreError::Kind::Money:
      return CommandError::money(*e.money_error());
    case PdfStoreError::Kind::Transition:
      return CommandError::transition(*e.transition_error());
    case PdfStoreError::Kind::Typeset:
      return CommandError::typeset(e.messages());
    case PdfStoreError::Kind::Io:
      return CommandError::io(e.file_error()->code);
    case PdfStoreError::Kind::Json:
      return CommandError::json(e.text());
    case PdfStoreError::Kind::CreditLink:
      return credit_refusal_error(*e.credit_refusal());
    case PdfStoreError::Kind::CreditCap:
      return credit_cap_error(*e.credit_cap());
    case PdfStoreError::Kind::Message:
      break;
  }
  return CommandError::message_of(e);
}

CommandError credit_refusal_error(const CreditRefusal& e) {
  // These two kinds go out without detail; the text, fault name and document travel only with the
  // general refusal below.
  if (e.fault == CreditFault::other_profile) return CommandError::link_other_profile();
  if (e.fault == CreditFault::other_currency) return CommandError::link_other_currency();
  return CommandError::credit_target(e.text(), credit_fault_name(e.fault), e.document);
}

CommandError credit_cap_error(const CreditCap& cap) {
  std::string credited_by;
  // The separator goes in only once something stands before it: "A1" and "A2" give "A1, A2", one
  // number stands alone, and an empty list gives an empty text.
  for (const std::string& number : cap.credited_by) {
    if (!credited_by.empty()) credited_by += ", ";
    credited_by += number;
  }
  // Gross, credited, left and credit each go out twice, as minor units and in the form cap.amount
  // gives them.
  return CommandError::credit_beyond_gross(CreditCapDetail{.text = cap.text(),
                                                           .document = cap.document,
                                                           .credited_by = std::move(credited_by),
                                                           .gross_minor = cap.gross,
                                                           .credited_minor = cap.credited,
                                                           .left_minor = cap.left(),
                                                           .credit_minor = cap.credit,
                                                           .gross = cap.amount(cap.gross),
                                                           .credited = cap.amount(cap.credited),
                                                           .left = cap.amount(cap.left()),
                                                           .credit = cap.amount(cap.credit)});
}

json::JsonResult<PreEncodedJson> json::Codec<PreEncodedJson>::from_value(const Value&, Road) {
  return unexpected(JsonError{"a command answer is not read"});
}

CommandResult<PreEncodedJson> issue_document_command(CommandContext& ctx, const std::string& id) {
  // The folder is settled first, then the engine, so a failure of either is answered before
  // issue_draft_document is called for the draft.
  PdfStoreResult<std::filesystem::path> root = resolve_docs_folder(ctx.db(), ctx.env().docs_root);
  if (!root) return unexpected(CommandError::message_of(root.error()));
  QV_ASSIGN_OR_RETURN(TypesettingWorld* const world, command_world(ctx));
  const PdfStoreEnv env{.files = ctx.files(), .world = *world};
  PdfStoreResult<IssueResult> issued = issue_draft_document(ctx.db(), env, root.value(), id);
  if (!issued) return unexpected(command_error_from_pdfstore(issued.error()));
  json::JsonResult<std::string> text = write_issue_result_json(issued.value());
  if (!text) return unexpected(CommandError::json(text.error()));
  return PreEncodedJson{std::move(text).value()};
}

CommandResult<PreviewResult> render_preview_command(CommandContext& ctx, const std::string& type_id,
                                                    const std::optional<std::string>& document_id,
                                                    const std::optional<Layout>& layout_override,
                                                    const std::string& pages) {
  QV_ASSIGN_OR_RETURN(TypesettingWorld* const world, command_world(ctx));
  // Only the exact text "first" asks for the first page; "all", "First" or an empty text all mean
  // every page.
  QV_ASSIGN_OR_RETURN(const PreviewJob job,
                      read_preview_job(ctx, *world, type_id, document_id, layout_override,
                                       pages == "first" ? PreviewPages::First : PreviewPages::All));
  PdfStoreResult<PreviewResult> preview = typeset_preview(*world, job);
  if (!preview) return unexpected(command_error_from_pdfstore(preview.error()));
  return std::move(preview).value();
}

}  // namespace quorvane
