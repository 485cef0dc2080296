/*
 * Holds the rules a pack must meet as one constant table and turns a broken rule into words for
 * the user. For a row with a predicate, a caller hands a record's facts to refuses or
 * first_refusal; for a PackWalk row it makes the check itself. It then gives the row and the
 * values of its named places to import_refusal or export_advice, and both fill the row's text
 * through fill_check_text. The table is built and its order asserted at compile time, so no call
 * order or shared changing state is involved.
 */
#include "import/pack_checks.h"

#include <algorithm>

#include "money/money.h"

namespace quorvane {
namespace {

using K = ImportError::Kind;
using Id = PackCheckId;

// Both ends are allowed: 1000000000000000 and its negative pass, one minor unit further either way
// does not. Comparing against the two ends, rather than taking an absolute value first, keeps the
// smallest 64-bit integer well defined, since that has no positive counterpart.
constexpr bool within_bound(std::int64_t v) { return v >= -kMaxAmountMinor && v <= kMaxAmountMinor; }

// The texts below spell the amount bound out.
static_assert(kMaxAmountMinor == 1'000'000'000'000'000);

// Why the export never writes what a walk over the whole pack refuses.
constexpr std::string_view kExportsItsOwn =
    "the export writes the profiles it is given, each record of them once, with the manifest's scope, the links and "
    "the records of those profiles alone";
// Shared by the two rows that set a void document on one side against payments on the other. It is
// a reason, not advice to the user, so it must not reach export_advice.
constexpr std::string_view kMeetsThisDevice =
    "a restore goes into a fresh data folder, where the pack meets no document of this device";

// A row's place matters twice: pack_check_row indexes by id, and first_refusal answers with the
// earliest match. A payment of 2000000000000000 on a draft therefore meets payment_draft (18)
// before payment_beyond_bound (21), and the user reads about the draft. The unary plus turns each
// lambda into a plain function pointer, whose parameter type picks the variant's alternative and
// so the facts the row is run on. For the number bounds, a next number of the 64-bit maximum less
// one passes type_next_beyond, and the maximum itself is refused.
constexpr std::array<PackCheckRow, 24> kRows{{
    {.id = Id::scope_names_uncarried,
     .name = "scope_names_uncarried",
     .reads = "manifest.json's scope, profiles.json",
     .predicate = PackWalk{},
     .import_kind = K::Refused,
     .import_text = "the manifest's scope names profile {id}, which profiles.json does not carry",
     .detail = {},
     .export_side = ExportSide::never_writes(kExportsItsOwn)},
    {.id = Id::profile_unscoped,
     .name = "profile_unscoped",
     .reads = "manifest.json's scope, profiles.json",
     .predicate = PackWalk{},
     .import_kind = K::Refused,
     .import_text = "profiles.json carries profile {id}, which the manifest's scope does not name",
     .detail = {},
     .export_side = ExportSide::never_writes(kExportsItsOwn)},
    {.id = Id::id_twice,
     .name = "id_twice",
     .reads = "the ids of every list member",
     .predicate = PackWalk{},
     .import_kind = K::IdTwice,
     .import_text = "{kind} {id}: {member} holds it twice",
     .detail = {"member", "id"},
     .export_side = ExportSide::never_writes(kExportsItsOwn)},
    {.id = Id::link_to_absent_document,
     .name = "link_to_absent_document",
     .reads = "the four document link members, documents.json",
     .predicate = PackWalk{},
     .import_kind = K::Refused,
     .import_text = "{member} names document {id}, which the pack does not carry",
     .detail = {},
     .export_side = ExportSide::never_writes(kExportsItsOwn)},
    {.id = Id::other_profile,
     .name = "other_profile",
     .reads = "each record's profile and its links' profiles, in the pack and here",
     .predicate = PackWalk{},
     .import_kind = K::Refused,
     .import_text = "{kind} {id} belongs to another profile",
     .detail = {},
     .export_side = ExportSide::refuses(
         "document {name} {what} of another profile, which no import takes; back up the data folder instead")},
    {.id = Id::void_in_pack_paid_here,
     .name = "void_in_pack_paid_here",
     .reads = "documents.json's status, this device's payments",
     .predicate = PackWalk{},
     .import_kind = K::Refused,
     .import_text = "{name} is void in this file, but this device holds payments on it ({payments}); if it is void, "
                    "delete those payments here, then import again",
     .detail = {},
     .export_side = ExportSide::never_writes(kMeetsThisDevice)},
    {.id = Id::paid_in_pack_void_here,
     .name = "paid_in_pack_void_here",
     .reads = "payments.json, this device's documents",
     .predicate = PackWalk{},
     .import_kind = K::Refused,
     .import_text = "{name} is void on this device, but this file holds payments on it ({payments}); nothing was "
                    "imported",
     .detail = {},
     .export_side = ExportSide::never_writes(kMeetsThisDevice)},
    {.id = Id::payment_document_unknown,
     .name = "payment_document_unknown",
     .reads = "payments.json's document ids, documents.json, this device's documents",
     .predicate = PackWalk{},
     .import_kind = K::Refused,
     .import_text = "payment {id}: document {document} is not found",
     .detail = {},
     .export_side = ExportSide::never_writes("the export writes the payments of the documents it writes")},
    {.id = Id::type_next_negative,
     .name = "type_next_negative",
     .reads = "types.json's next numbers",
     .predicate = +[](const TypeFacts& t) { return t.next_number < 0; },
     .import_kind = K::Refused,
     .import_text = "document type {id}: the next number {n} is negative",
     .detail = {},
     .export_side = ExportSide::refuses(
         "the document type {type} holds a negative next number ({n}), which no import takes; set its next number "
         "in the type's numbering, or back up the data folder instead")},
    {.id = Id::type_next_beyond,
     .name = "type_next_beyond",
     .reads = "types.json's next numbers",
     .predicate = +[](const TypeFacts& t) { return t.next_number > kLargestPackNumber + 1; },
     .import_kind = K::NumberBeyond,
     .import_text = "document type {id}: its next number {n} is past {bound}, the largest the numbering can "
                    "continue from",
     .detail = {"id", "n", "bound"},
     .export_side = ExportSide::refuses(
         "the document type {type} holds the next number {n}, past {bound}, the largest the numbering can continue "
         "from, which no import takes; set its next number in the type's numbering, or back up the data folder "
         "instead")},
    {.id = Id::document_no_number,
     .name = "document_no_number",
     .reads = "documents.json's status and number text",
     .predicate = +[](const DocumentFacts& d) { return d.status != Status::draft && !d.has_number; },
     .import_kind = K::NoNumber,
     .import_text = "document {document}: it is {status} but has no number",
     .detail = {"document", "status"},
     .export_side = ExportSide::refuses(
         "document {name} is {status} but has no number, which no import takes; back up the data folder instead")},
    {.id = Id::document_number_beyond,
     .name = "document_number_beyond",
     .reads = "documents.json's number text, its type's prefix",
     .predicate = +[](const DocumentFacts& d) { return d.number && *d.number > kLargestPackNumber; },
     .import_kind = K::NumberBeyond,
     .import_text = "document {id}: its number {n} is past {bound}, the largest the numbering can continue from",
     .detail = {"id", "n", "bound"},
     .export_side = ExportSide::refuses(
         "document {name} holds the number {n}, past {bound}, the largest the numbering can continue from, which no "
         "import takes; back up the data folder instead")},
    {.id = Id::document_amounts,
     .name = "document_amounts",
     .reads = "documents.json's lines, document_totals.json",
     .predicate = +[](const DocumentFacts& d) { return !d.amounts_storable; },
     .import_kind = K::Refused,
     .import_text = "document {id}: an amount is beyond 1000000000000000 minor units",
     .detail = {},
     .export_side = ExportSide::refuses(
         "document {name} holds an amount beyond 1000000000000000 minor units, which no import takes; delete it if "
         "it is a draft, or back up the data folder instead")},
    {.id = Id::document_pdf_missing,
     .name = "document_pdf_missing",
     .reads = "documents.json's status, the PDF members",
     .predicate = +[](const DocumentFacts& d) {
       // Drafts and void documents pass without a PDF, which is why the export's advice to void
       // the document clears this refusal. has_pdf starts out true in DocumentFacts, so a caller
       // must set it to false itself for a missing PDF to be noticed.
       return (d.status == Status::issued || d.status == Status::sent) && !d.has_pdf;
     },
     .import_kind = K::Refused,
     .import_text = "document {id}: the pack holds no PDF of it",
     .detail = {},
     .export_side = ExportSide::refuses(
         "document {name} is issued but has no stored PDF; void it, or back up the data folder instead")},
    {.id = Id::pdf_not_pdf,
     .name = "pdf_not_pdf",
     .reads = "each PDF member's first bytes",
     .predicate = +[](const PdfCheckFacts& p) { return !p.pdf.begins_as_pdf; },
     .import_kind = K::Refused,
     .import_text = "document {id}: its PDF is not a PDF",
     .detail = {},
     .export_side = ExportSide::refuses(
         "the stored PDF of {name} is not a PDF, which no import takes; back up the data folder instead")},
    {.id = Id::pdf_incomplete,
     .name = "pdf_incomplete",
     .reads = "each PDF member's last bytes",
     .predicate = +[](const PdfCheckFacts& p) { return !p.pdf.complete; },
     .import_kind = K::Refused,
     .import_text = "document {id}: its PDF is not complete",
     .detail = {},
     .export_side = ExportSide::refuses(
         "the stored PDF of {name} is not complete (its bytes are cut short), which no import takes; back up the "
         "data folder instead")},
    {.id = Id::pdf_other_document,
     .name = "pdf_other_document",
     .reads = "the check reference each PDF member carries, check_codes.json",
     .predicate = +[](const PdfCheckFacts& p) {
       // The order of the terms matters: the reference is dereferenced only once it is known to be
       // there. A PDF that carries no reference passes, even where the profile has check codes,
       // and so does any reference where the profile has none. The expected key takes in both the
       // profile id and the number text, so a PDF that bears the right number under another
       // profile's id is meant to differ too.
       return p.check_codes && p.pdf.check_ref && *p.pdf.check_ref != check_ref_key(p.profile_id, p.number_text);
     },
     .import_kind = K::Refused,
     .import_text = "document {id}: its PDF carries the check reference of another document",
     .detail = {},
     .export_side = ExportSide::refuses(
         "the stored PDF of {name} carries the check reference of another document, which no import takes; back up "
         "the data folder instead")},
    {.id = Id::payment_imported_duplicate,
     .name = "payment_imported_duplicate",
     .reads = "payments.json, its documents' duplicate flags here and in the pack",
     .predicate = +[](const PaymentFacts& p) { return p.document.duplicate_flag && !p.document.flagged_by_pack; },
     .import_kind = K::Refused,
     .import_text = "payment {id}: this document is an imported duplicate and is read-only",
     .detail = {},
     .export_side = ExportSide::never_writes(
         "the pack carries each document with its duplicate flag, so a duplicate's payments travel as the import "
         "kept them")},
    {.id = Id::payment_draft,
     .name = "payment_draft",
     .reads = "payments.json, its documents' status",
     .predicate = +[](const PaymentFacts& p) { return p.document.status == Status::draft; },
     .import_kind = K::Refused,
     .import_text = "payment {id}: issue this document before recording a payment",
     .detail = {},
     .export_side = ExportSide::refuses(
         "payment of {amount} on {name} is recorded on a draft, which takes no payment: delete it, or back up the "
         "data folder instead")},
    {.id = Id::payment_void,
     .name = "payment_void",
     .reads = "payments.json, its documents' status",
     .predicate = +[](const PaymentFacts& p) { return p.document.status == Status::void_; },
     .import_kind = K::Refused,
     .import_text = "payment {id}: this document is Void",
     .detail = {},
     .export_side = ExportSide::refuses(
         "payment of {amount} on {name} is recorded on a void document, which takes no payment: delete it, or back "
         "up the data folder instead")},
    {.id = Id::payment_not_sales,
     .name = "payment_not_sales",
     .reads = "payments.json, its documents' type's purpose",
     .predicate = +[](const PaymentFacts& p) { return p.document.purpose != Purpose::sales; },
     .import_kind = K::Refused,
     .import_text = "payment {id}: only a sales document takes a payment",
     .detail = {},
     .export_side = ExportSide::refuses(
         "payment of {amount} on {name} is recorded on a document that is not a sales document, which takes no "
         "payment: delete it, or back up the data folder instead")},
    {.id = Id::payment_beyond_bound,
     .name = "payment_beyond_bound",
     .reads = "payments.json's amounts",
     .predicate = +[](const PaymentFacts& p) { return !within_bound(p.amount); },
     .import_kind = K::Refused,
     .import_text = "payment {id}: an amount is beyond 1000000000000000 minor units",
     .detail = {},
     .export_side = ExportSide::refuses(
         "payment of {amount} on {name} is beyond what can be stored: correct or delete it, or back up the data "
         "folder instead")},
    {.id = Id::payment_balance,
     .name = "payment_balance",
     .reads = "payments.json's amounts, their documents' gross and payments here",
     .predicate = +[](const BalanceFacts& b) { return !b.computes; },
     .import_kind = K::Refused,
     .import_text = "payment {id}: the document's balance would not compute",
     .detail = {},
     .export_side = ExportSide::refuses(
         "the payments on {name} add up beyond what can be stored: correct or delete them, or back up the data "
         "folder instead")},
    {.id = Id::image_unreadable,
     .name = "image_unreadable",
     .reads = "each image member the import stores",
     .predicate = +[](const ImageFacts& i) { return !i.decodes; },
     .import_kind = K::Image,
     .import_text = "image {id}: {error}",
     .detail = {},
     .export_side = ExportSide::refuses(
         "the image {id} does not read as an image ({error}), which no import takes; replace it, or back up the "
         "data folder instead")},
}};

// One row for each check, in its order, each saying what it reads, what
// the import answers and where the export stands.
consteval bool rows_whole() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const PackCheckRow& row = kRows[i];
    // pack_check_row uses the id as an index without searching, so each id must equal its
    // position. Swapping payment_draft (18) and payment_void (19) would put id 19 at position 18
    // and stop the build here.
    if (static_cast<std::size_t>(row.id) != i) return false;
    // An empty text would give a refusal that says nothing. The detail names are not tested,
    // because an empty detail is normal: only four rows fill it.
    if (row.name.empty() || row.reads.empty() || row.import_text.empty() || row.export_side.text().empty()) {
      return false;
    }
  }
  return true;
}
// Being consteval, rows_whole costs nothing at run time, and a failure is a build error. An id
// inserted in the middle of PackCheckId without its row shifts the ids after it and fails here.
static_assert(rows_whole(), "each check is one row, in PackCheckId's order, with every text and its name");
// Ties the row count to the last id: image_unreadable is 23, so there must be 24 rows. An id added
// after image_unreadable has to be named here in its place, and the array's size raised with it.
static_assert(kRows.size() == static_cast<std::size_t>(PackCheckId::image_unreadable) + 1);

// The first pair with the name wins if a name is given twice. The result views the caller's
// characters and copies nothing, so it must be used while those are alive.
std::string_view value_of(CheckValues values, std::string_view name) {
  for (const auto& [key, value] : values) {
    if (key == name) return value;
  }
  // A name without a value yields an empty view rather than an error, so a place the caller forgot
  // simply disappears from the finished sentence. Whoever adds a named place to a text must also
  // pass its value wherever that row is refused.
  return {};
}

}  // namespace

std::span<const PackCheckRow> pack_check_rows() { return kRows; }

// There is no bounds check: the id must be one of the enumerators, and the asserts above make its
// row the right one. The reference is to the constant table and stays valid for the whole run.
const PackCheckRow& pack_check_row(PackCheckId id) { return kRows[static_cast<std::size_t>(id)]; }

// Goes through the text once, from left to right, and never looks into the values it puts in, so a
// document name that itself contains "{id}" is kept as written. With "payment {id}: x" and id
// "p1", open is 8 and close is 11; "payment " and "p1" are appended, and the scan goes on at 12
// with ": x".
std::string fill_check_text(std::string_view text, CheckValues values) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    // When there is no opening brace, close takes the same npos, so the one test below covers both
    // a text with no more places and a brace that is never closed.
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) {
      // The rest is copied as it stands, an unclosed brace included, so no part of the sentence is
      // lost.
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    out += value_of(values, text.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return out;
}

// The values must cover both the places in import_text and the names in the row's detail, as the
// two are looked up separately.
ImportError import_refusal(PackCheckId id, CheckValues values) {
  const PackCheckRow& row = pack_check_row(id);
  std::string text = fill_check_text(row.import_text, values);
  // An unreadable image is the exception to the prefix: its message begins directly with "image
  // {id}". image_unreadable is the one row of this kind.
  if (row.import_kind != ImportError::Kind::Image) text = "refused: " + text;
  std::vector<ImportError::Detail> detail;
  // The array has three slots whatever the row needs, and the unused ones are empty names to pass
  // over.
  for (const std::string_view name : row.detail) {
    // The texts call a number "n", while the detail gives it the key "number"; type_next_beyond
    // thus yields id, number and bound. Name and value are copied into strings because the error
    // can outlive the views passed in.
    if (!name.empty()) detail.push_back({std::string(name == "n" ? "number" : name), std::string(value_of(values, name))});
  }
  return ImportError::checked(row.import_kind, std::move(text), std::move(detail));
}

// Returns the advice alone, without the words that introduce an export refusal. Its places often
// differ from the import's for the same row: payment_draft names {id} on import but {amount} and
// {name} on export, so the values of one side do not serve the other.
std::string export_advice(const PackCheckRow& row, CheckValues values) {
  // A never_writes row holds the reason why the export cannot meet the check, which makes no sense
  // as advice. Having a predicate is not enough: payment_imported_duplicate has one and is still
  // not allowed here.
  QV_CHECK(row.export_side.refusal());
  return fill_check_text(row.export_side.text(), values);
}

}  // namespace quorvane
