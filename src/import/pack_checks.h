#pragma once
// Every check a pack's contents meet before the import writes anything, one
// row each: what it reads, its predicate, the import's refusal, and where
// the export stands on it. The import's check (check_pack, pack_check.h)
// and the export's restore check (pack_export.cc) both run these rows, so
// that an export answered ok always restores: a check added here must say
// what the export does about it, or the table does not compile.
//
// A row whose predicate is a function of a record's facts is run by both
// sides over the same facts (first_refusal, refuses). A row that is a walk
// over the whole pack (its scope, its ids, its links, how it meets this
// device's rows) is run by check_pack alone, and its export side says why
// the export never writes what it refuses.
//
// The texts hold named places ("{id}") that the refusal fills in. An
// import refusal is "refused: " and its text; an export refusal is
// "refused: this pack could not be restored: " and its text.
//
// Plain values; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "import/errors.h"
#include "import/pdf_facts.h"
#include "model/purpose.h"
#include "model/status.h"

namespace quorvane {

// The rows, in the table's order.
enum class PackCheckId : std::uint8_t {
  scope_names_uncarried,
  profile_unscoped,
  id_twice,
  link_to_absent_document,
  other_profile,
  void_in_pack_paid_here,
  paid_in_pack_void_here,
  payment_document_unknown,
  type_next_negative,
  type_next_beyond,
  document_no_number,
  document_number_beyond,
  document_amounts,
  document_pdf_missing,
  pdf_not_pdf,
  pdf_incomplete,
  pdf_other_document,
  payment_imported_duplicate,
  payment_draft,
  payment_void,
  payment_not_sales,
  payment_beyond_bound,
  payment_balance,
  image_unreadable,
};

// The facts each kind of record's rows read.
struct TypeFacts {
  std::int64_t next_number = 0;
};
struct DocumentFacts {
  Status status = Status::draft;
  bool has_number = false;
  // The number its text gives under its type's prefix; none where it gives
  // none.
  std::optional<std::int64_t> number;
  // No line and no stored total beyond the amount bound.
  bool amounts_storable = true;
  // The pack holds its PDF.
  bool has_pdf = true;
};
struct PdfCheckFacts {
  PdfFacts pdf;
  std::string_view profile_id;
  std::string_view number_text;
  // Its profile has check codes: the reference the PDF carries must name
  // this document.
  bool check_codes = false;
};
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
struct PaymentFacts {
  PaidDocument document;
  std::int64_t amount = 0;
};
struct BalanceFacts {
  // The document's balance with every payment added still computes.
  bool computes = true;
};
struct ImageFacts {
  bool decodes = true;
};
// A walk over the whole pack, made by check_pack.
struct PackWalk {};

using PackPredicate =
    std::variant<PackWalk, bool (*)(const TypeFacts&), bool (*)(const DocumentFacts&), bool (*)(const PdfCheckFacts&),
                 bool (*)(const PaymentFacts&), bool (*)(const BalanceFacts&), bool (*)(const ImageFacts&)>;

// Where the export stands on a check: it refuses such stored data with
// this advice, or it never writes what the check refuses, for the reason
// given. No default: every row says one or the other.
class ExportSide {
 public:
  static constexpr ExportSide refuses(std::string_view advice) { return ExportSide(true, advice); }
  static constexpr ExportSide never_writes(std::string_view why) { return ExportSide(false, why); }
  constexpr bool refusal() const { return refuses_; }
  constexpr std::string_view text() const { return text_; }

 private:
  constexpr ExportSide(bool refuses, std::string_view text) : refuses_(refuses), text_(text) {}
  bool refuses_;
  std::string_view text_;
};

struct PackCheckRow {
  PackCheckId id;
  std::string_view name;  // the id's own name, for a test to say which row
  std::string_view reads;
  PackPredicate predicate;
  ImportError::Kind import_kind;
  std::string_view import_text;
  // The named places whose values the import refusal's detail carries.
  std::array<std::string_view, 3> detail;
  ExportSide export_side;
};

// The table, in PackCheckId's order.
std::span<const PackCheckRow> pack_check_rows();
const PackCheckRow& pack_check_row(PackCheckId id);

// The values of a refusal's named places.
using CheckValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;
// `text` with each "{name}" in it replaced by its value.
std::string fill_check_text(std::string_view text, CheckValues values);

// Whether row `id`, whose predicate reads `Facts`, refuses `facts`.
template <class Facts>
bool refuses(PackCheckId id, const Facts& facts) {
  const auto* predicate = std::get_if<bool (*)(const Facts&)>(&pack_check_row(id).predicate);
  return predicate != nullptr && (*predicate)(facts);
}
// The first row, in the table's order, that refuses `facts`.
template <class Facts>
const PackCheckRow* first_refusal(const Facts& facts) {
  for (const PackCheckRow& row : pack_check_rows()) {
    const auto* predicate = std::get_if<bool (*)(const Facts&)>(&row.predicate);
    if (predicate != nullptr && (*predicate)(facts)) return &row;
  }
  return nullptr;
}

// The import's refusal of row `id` with these values.
ImportError import_refusal(PackCheckId id, CheckValues values);
// The export's advice of row `row`, which must be one the export refuses.
std::string export_advice(const PackCheckRow& row, CheckValues values);

// The largest number a pack's document may carry: the numbering goes on
// from one past it and must still have a number to give after that, since
// it never hands out the 64-bit maximum. A type's next number may be one
// more.
inline constexpr std::int64_t kLargestPackNumber = std::numeric_limits<std::int64_t>::max() - 2;

}  // namespace quorvane
