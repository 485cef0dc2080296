#pragma once
// What a pack may write, decided before anything is written: the same
// check answers the inspection and the import, so the report never shows a
// pack that the import would refuse.
//
// A pack is what it says: the profiles its manifest's scope names are
// those profiles.json carries, and every record of the four document link
// members names a document of the pack; else refused, naming the profile or
// the member and the document.
//
// A pack writes only into the profiles it carries. Refused with
// "refused: {kind} {id} belongs to another profile":
//   - a document type, catalogue line, party or document whose profile is
//     not one of the pack's, or whose id this database holds under another
//     profile (signers: the latter only; signers, marks and check-code
//     secrets of other profiles are skipped by the import, not refused);
//   - the type of a document, its linked party, its corrected document or
//     its recurring source when they belong to another profile than the
//     document ("document type", "party" or "document" with that id);
//   - an image of the pack's marks or signers that this database holds
//     under another profile ("image");
//   - a new payment whose document is a document of a profile the pack
//     does not carry ("payment").
// And a pack stores only what the commands would store, each refusal
// naming the record ("refused: {kind} {id}: {reason}"):
//   - a document type whose next number is negative;
//   - a new document with a line whose quantity times unit price, net or
//     total, or with stored totals, beyond kMaxAmountMinor either way;
//   - a new payment that add_payment would refuse: its document (as the
//     import leaves it: the pack's copy where that replaces this device's,
//     pack_meeting.h) is unknown, read-only as an imported duplicate (the
//     flag stored or carried by the pack), a draft, void or not a sales
//     document, its amount is beyond kMaxAmountMinor either way, or the
//     document's balance with it would not compute. A document this import
//     classifies as a duplicate keeps the payments it carries. A document
//     void here on which the pack records payments is refused naming its
//     number and those payments.
//
// And a document this device holds meets the pack's copy of it: two copies
// that took different numbers are refused naming both numbers, and a void
// copy that would replace one paid here is refused naming its number and
// the payments here.
//
// And each entry of the recurring log belongs to a type of one of the
// pack's profiles, and the draft it names to the same profile
// ("recurring log entry {id}").
//
// And a pack's PDFs belong to their documents, each refusal naming the
// document ("refused: document {id}: {reason}"): a document the import
// stores (new, or in place of this device's copy) that is issued or sent
// must have its PDF member; every PDF member
// of such a document must be a whole PDF (ending with "%%EOF"); and where
// its profile has check codes, a check reference its PDF carries must name
// this document (its profile and number text).
//
// The caller holds the database lock; nothing is written.

#include "db/sqlite.h"
#include "import/errors.h"
#include "import/pack_reader.h"

namespace quorvane {

ImportResult<void> check_pack(Connection& db, const PackContents& contents);

}  // namespace quorvane
