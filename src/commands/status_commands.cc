/*
 * Moves a stored document between statuses, voids it, or links a draft credit note to the document
 * it corrects. The three bodies share one shape: read the rows, answer the first refusal that
 * applies, then write, check the balance and reload inside one savepoint. Refusals come before the
 * savepoint, so they leave nothing to undo. The balance check has to follow the write, because it
 * judges the original with the new status or link in place.
 */
#include "commands/status_commands.h"

#include "commands/balance.h"
#include "commands/in_savepoint.h"
#include "commands/issuing_commands.h"
#include "db/document_briefs.h"
#include "db/documents.h"
#include "db/payments.h"
#include "db/types.h"
#include "model/credit_link.h"

namespace quorvane {

namespace {

// A document an issued or sent credit note corrects stays issued: voided
// under it, the credit would correct a cancelled document and the
// customer's credit be counted twice. The earliest such note is named.
CommandResult<void> refuse_void_while_credited(Connection& db, const Document& doc) {
  // The scope asks for notes of the same profile that are issued or sent and point at this
  // document. A draft or void note therefore does not stand in the way of voiding.
  QV_ASSIGN_OR_RETURN(const std::vector<DocumentBrief> notes,
                      select_document_briefs(db, BriefScope{.profile_id = doc.profile_id,
                                                            .issued_or_sent_only = true,
                                                            .credited_doc_id = doc.id}));
  if (notes.empty()) return {};
  // A note or document without a number is named by an empty text, so a missing number does not
  // turn the refusal into another error.
  return unexpected(CommandError::void_credited(notes.front().number_text.value_or(""), doc.number_text.value_or("")));
}

}  // namespace

// Serves the plain status moves, void included, but takes no reason; void_document_body is the way
// to void with one.
CommandResult<Document> set_status_body(Connection& db, std::string_view id, Status to) {
  QV_ASSIGN_OR_RETURN(const Document doc, select_document_by_id(db, id));
  if (doc.duplicate_flag) return unexpected(CommandError::imported_duplicate());
  QV_ASSIGN_OR_RETURN(const auto payments, select_payments_by_document(db, id));
  // A draft becomes issued only through issuing, which gives it its number,
  // totals and PDF; rewriting the status alone would leave an "issued"
  // document with none of them.
  if (doc.status == Status::draft && to == Status::issued) {
    return unexpected(CommandError::transition(StatusTransitionError::invalid_transition(doc.status, to)));
  }
  // Only whether payments exist matters, not their amounts: one payment of any size passes true
  // here. The payments were read above for every move, not just for a void.
  if (auto allowed = check_status_transition(doc.status, to, !payments.empty()); !allowed) {
    return unexpected(CommandError::transition(allowed.error()));
  }
  // Asked after the transition test, so a move the table refuses is answered as such and not as a
  // credited document.
  if (to == Status::void_) QV_TRY(refuse_void_while_credited(db, doc));
  return in_savepoint(db, [&]() -> CommandResult<Document> {
    QV_TRY(update_document_status(db, id, to));
    // A document that names an original is a credit note, and its status can change what the
    // original still owes. The balance checked is therefore the original's, not this document's.
    if (doc.original_doc_id) QV_TRY(check_balance_computable(db, *doc.original_doc_id));
    // `doc` was read before the update and still holds the old status, so the answer is read
    // again.
    QV_ASSIGN_OR_RETURN(Document stored, select_document_by_id(db, id));
    return stored;
  });
}

CommandResult<Document> void_document_body(Connection& db, std::string_view id,
                                           const std::optional<std::string>& reason) {
  QV_ASSIGN_OR_RETURN(const Document doc, select_document_by_id(db, id));
  if (doc.duplicate_flag) return unexpected(CommandError::imported_duplicate());
  QV_ASSIGN_OR_RETURN(const auto payments, select_payments_by_document(db, id));
  // Written out here instead of asking check_status_transition: only issued and sent pass. As it
  // stands before the payments test, a void document that has payments is answered with the
  // invalid transition, not with the payments refusal.
  if (doc.status != Status::issued && doc.status != Status::sent) {
    return unexpected(
        CommandError::transition(StatusTransitionError::invalid_transition(doc.status, Status::void_)));
  }
  if (!payments.empty()) {
    return unexpected(CommandError::transition(StatusTransitionError::void_refused_payments_exist()));
  }
  QV_TRY(refuse_void_while_credited(db, doc));
  return in_savepoint(db, [&]() -> CommandResult<Document> {
    // The reason goes on as given, without trimming here; an absent reason is passed as none. The
    // view points into the caller's text, which outlives the call.
    QV_TRY(void_document_row(db, id, reason ? std::optional<std::string_view>(*reason) : std::nullopt));
    if (doc.original_doc_id) QV_TRY(check_balance_computable(db, *doc.original_doc_id));
    QV_ASSIGN_OR_RETURN(Document stored, select_document_by_id(db, id));
    return stored;
  });
}

CommandResult<Document> link_credit_note_body(Connection& db, std::string_view id, std::string_view original_id) {
  // Compares the ids as texts before any read, so linking "A" to "A" gives this refusal even when
  // no document "A" exists.
  if (id == original_id) return unexpected(CommandError::credit_note_self());
  QV_ASSIGN_OR_RETURN(const Document note, select_document_by_id(db, id));
  if (note.duplicate_flag) return unexpected(CommandError::imported_duplicate());
  if (note.purpose != Purpose::credit) return unexpected(CommandError::not_credit_note());
  // The issued page names the document it corrects; a link changed after
  // the issue would make the record say otherwise than the page.
  if (note.status != Status::draft) {
    return unexpected(CommandError::message("refused: an issued credit note keeps the document it was issued for"));
  }
  QV_ASSIGN_OR_RETURN(const Document original, select_document_by_id(db, original_id));
  if (note.profile_id != original.profile_id) return unexpected(CommandError::link_other_profile());
  if (note.currency != original.currency) return unexpected(CommandError::link_other_currency());
  // The kind comes from the original's document type, not from the note's. It may be none, and
  // credit_target_refusal receives it in that form together with both documents.
  QV_ASSIGN_OR_RETURN(const std::optional<BuiltinType> kind, select_doc_type_builtin(db, original.doc_type_id));
  if (std::optional<CreditRefusal> refused = credit_target_refusal(note, original, kind)) {
    return unexpected(credit_refusal_error(*refused));
  }
  return in_savepoint(db, [&]() -> CommandResult<Document> {
    // The link is written first so that the check on the next line sees the original with this
    // note attached; an error from either step leaves the lambda before the reload.
    QV_TRY(set_document_original(db, id, original_id));
    QV_TRY(check_balance_computable(db, original_id));
    QV_ASSIGN_OR_RETURN(Document stored, select_document_by_id(db, id));
    return stored;
  });
}

}  // namespace quorvane
