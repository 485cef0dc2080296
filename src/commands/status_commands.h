#pragma once
// Changing a stored document after it was made: moving it between its
// statuses, voiding it with a reason, and linking a credit note to the
// document it corrects. Issuing (number, frozen snapshots, PDF) is not here.
//
// Each body takes the connection locked by the command frame, tests its
// refusals in the order given below (the first that applies is answered
// and nothing is written) and answers the document read back after the
// write. The frame holds the database mutex from the first read to the
// reload, so no payment can be recorded between the test for payments and
// the status write.

#include <optional>
#include <string>
#include <string_view>

#include "app/command.h"
#include "db/sqlite.h"
#include "model/document.h"

namespace quorvane {

// Moves the document to `to` along the transition table (check_status_
// transition): "not found"; the imported-duplicate refusal; the payments are
// read (a failed read fails every change); InvalidTransition or
// VoidRefusedPaymentsExist; a move to void of a document that an issued or
// sent credit note corrects, VoidCredited. Draft to issued, which the table allows, is
// refused here with InvalidTransition {from: Draft, to: Issued}: only issuing
// issues. A move to void records no reason and leaves a stored one as it was.
CommandResult<Document> set_status_body(Connection& db, std::string_view id, Status to);

// Voids an issued or sent document without payments, storing the reason
// trimmed and cut to 200 characters (none when blank): "not found"; the
// imported-duplicate refusal; InvalidTransition {from: its status, to:
// Void} for a draft or void document; VoidRefusedPaymentsExist; VoidCredited
// while an issued or sent credit note corrects it.
CommandResult<Document> void_document_body(Connection& db, std::string_view id,
                                           const std::optional<std::string>& reason);

// Records that the draft credit note `id` corrects `original_id`, replacing
// an earlier link. Refusals in order: the same id twice (before anything is
// read); the note is missing ("not found"); an imported duplicate; not a
// credit note; the note is no draft; the original is missing ("not
// found"); then credit_target_refusal: another profile; another currency
// (codes compared exactly); an original that is no issued or sent sales
// document, in a sentence naming what it is.
CommandResult<Document> link_credit_note_body(Connection& db, std::string_view id, std::string_view original_id);

// The table lines of `set_status`, `void_document` and `link_credit_note`
// name these bodies (DbLock::Frame).

}  // namespace quorvane
