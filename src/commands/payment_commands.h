#pragma once
// Payments received against issued sales documents, and a document's open
// balance.
//
// Each body takes the connection locked by the command frame, which holds
// the database mutex from the first read to the last, so a check, its write
// and the re-read see no other command's writes in between. A refused call
// writes nothing.

#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "commands/balance.h"
#include "db/sqlite.h"
#include "model/document.h"
#include "model/payment.h"

namespace quorvane {

// Records `payment` as the page made it (its id, date, amount and method
// unchecked; a payment may exceed what is open) and answers its document as
// stored. Refusals, in this order: the document does not exist ("not
// found"); it is an imported duplicate; it is a draft ("refused: issue this
// document before recording a payment"); it is void ("refused: this
// document is Void"); its purpose is not sales ("refused: only a sales
// document takes a payment"); the amount's magnitude is above
// kMaxAmountMinor ("refused: the amount is beyond 1000000000000000 minor
// units"); the payment would carry the document's
// payments or open balance outside the 64-bit range ("Overflow"); the id is
// taken ("refused: duplicate").
CommandResult<Document> add_payment_body(Connection& db, const Payment& payment);

// The document's payments, oldest payment date first; "not found" when the
// document does not exist.
CommandResult<std::vector<Payment>> list_payments_body(Connection& db, std::string_view document_id);

// Deletes one payment, whatever the status of its document, and answers the
// document as stored. "not found" when no payment has the id; refused for an
// imported duplicate.
CommandResult<Document> delete_payment_body(Connection& db, std::string_view payment_id);

// The document's open balance and derived status on the day `today`.
CommandResult<DocumentBalance> document_balance_body(Connection& db, std::string_view document_id,
                                                     std::string_view today);

// The table lines of `add_payment`, `list_payments` and `delete_payment`
// name these bodies (DbLock::Frame).
//
// `document_balance` (id): document_balance_body on the day the clock reads
// once the frame holds the database mutex.
CommandResult<DocumentBalance> document_balance_command(CommandContext& ctx, const std::string& id);

}  // namespace quorvane
