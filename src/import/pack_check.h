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
//     kLargestPackNumber (ImportError::number_beyond);
//   - an issued, sent or void document without a number
//     (ImportError::no_number), and one id twice in one member
//     (ImportError::id_twice);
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
#include "import/pack_reader.h"
#include "import/pdf_facts.h"
#include "model/purpose.h"
#include "model/status.h"
#include "money/records.h"

namespace quorvane {

ImportResult<void> check_pack(Connection& db, const PackContents& contents);

// The largest number a pack's document may carry: the numbering goes on
// from one past it and must still have a number to give after that, since
// it never hands out the 64-bit maximum. A type's next number may be one
// more.
inline constexpr std::int64_t kLargestPackNumber = std::numeric_limits<std::int64_t>::max() - 2;

// The checks of single records that check_pack makes, for the export to
// make over what it writes, so that an export answered ok always restores:
// each says why the import would refuse the record, or nothing when it
// takes it. Pure functions of what they are given.

// Why the import refuses a new payment: add_payment's rules.
enum class PaymentRefusal : std::uint8_t { imported_duplicate, draft, void_, not_sales, beyond_bound, balance };

// The document a payment is recorded on, as the import finds it.
struct PaidDocument {
  // Read-only as an imported duplicate, flagged here or by the pack.
  bool duplicate_flag = false;
  // The pack that carries the payment flags its document as a duplicate
  // itself: the payment travels with the document it was recorded on
  // before that became a duplicate, and is no new payment on a read-only
  // one.
  bool flagged_by_pack = false;
  Status status = Status::draft;
  Purpose purpose = Purpose::other;
};

// Why the import refuses any payment on `doc`.
std::optional<PaymentRefusal> payment_document_refusal(const PaidDocument& doc);
// Whether a payment's amount lies within kMaxAmountMinor either way.
bool payment_amount_storable(std::int64_t amount);
// The import's words for a refusal, after "refused: payment {id}: ".
std::string payment_refusal_reason(PaymentRefusal refusal);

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
// The import's words for a document whose amounts it refuses.
std::string amounts_refusal_reason();

// Whether the import refuses a document of this status whose PDF the pack
// does not hold: one that is issued or sent.
bool pdf_member_required(Status status);

// Why the import refuses the PDF of a document it stores.
enum class PdfRefusal : std::uint8_t { not_pdf, incomplete, other_document };
// A PDF of these facts (pdf_facts.h, its check reference looked for
// where `check_codes`) as the PDF of the document numbered `number_text` of
// profile `profile_id`; `check_codes` when that profile has check codes,
// whose reference the PDF carries must then name this document.
std::optional<PdfRefusal> pdf_refusal(const PdfFacts& facts, std::string_view profile_id,
                                      std::string_view number_text, bool check_codes);
// The import's words for a refused PDF, after "refused: document {id}: "
// (or after "refused: " where the member itself is not a PDF).
std::string pdf_refusal_reason(PdfRefusal refusal);

// Whether the import takes a type with this next number: not a negative one.
bool next_number_storable(std::int64_t next_number);

}  // namespace quorvane
