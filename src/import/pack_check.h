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
//   - a document type whose next number is negative, or past
//     kLargestPackNumber + 1, and a document whose number is past
//     kLargestPackNumber (ImportError::Kind::NumberBeyond);
//   - an issued, sent or void document without a number
//     (ImportError::Kind::NoNumber), and one id twice in one member
//     (ImportError::Kind::IdTwice);
//   - a new document with a line whose quantity times unit price, net or
//     total, or with stored totals, beyond kMaxAmountMinor either way;
//   - a new payment that add_payment would refuse: its document (as the
//     import leaves it: the pack's copy where that replaces this device's,
//     pack_meeting.h) is unknown, read-only as an imported duplicate on
//     this device that the pack does not flag so, a draft, void or not a
//     sales document, its amount is beyond kMaxAmountMinor either way, or
//     the document's balance with it would not compute. A document this
//     import classifies as a duplicate keeps the payments it carries, and
//     so does one the pack itself flags as a duplicate: its payments were
//     recorded before it became one, and came with it. A document void
//     here on which the pack records payments is refused naming its number
//     and those payments.
//
// And a document this device holds meets the pack's copy of it: a void
// copy that would replace one paid here is refused naming its number and
// the payments here. Two copies that took different numbers are no
// refusal: this device's stays, and the pack's payments on it are not
// checked, since the import leaves them out (pack_meeting.h).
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

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "import/errors.h"
#include "import/pack_checks.h"
#include "import/pack_reader.h"
#include "import/pdf_facts.h"
#include "model/purpose.h"
#include "model/status.h"
#include "money/records.h"

namespace quorvane {

ImportResult<void> check_pack(Connection& db, const PackContents& contents);

// The pieces of the checks of single records that check_pack makes, for
// the export to make over what it writes (pack_checks.h holds the checks
// themselves, one row each). Pure functions of what they are given.

// A document's balance as the import checks it, its payments added one at a
// time in the order the pack lists them onto what was there before.
class ImportedBalance {
 public:
  explicit ImportedBalance(const BalanceAmounts& before);
  void add(std::int64_t amount);
  // Whether the balance with every payment added still computes.
  bool computes() const;

 private:
  std::optional<BalanceFigures> figures_;
};

// The gross a document brings to its balance when the import stores it:
// its stored totals' when it has them, else, for a document that is not a
// draft, the gross of its lines (none when they do not compute), which the
// import stores as its totals.
std::optional<std::int64_t> imported_gross(const std::optional<std::int64_t>& totals_gross, Status status,
                                           const std::optional<std::int64_t>& lines_gross);

// Whether stored totals lie within kMaxAmountMinor either way, each figure
// and each row of their breakdown.
bool totals_storable(const Totals& totals);
// Whether the import stores a document with such amounts: no line beyond
// the bound (lines_over_amount_bound with its profile's tax mode) and its
// stored totals, if any, within it.
bool document_amounts_storable(bool lines_over_bound, const std::optional<Totals>& totals);

}  // namespace quorvane
