#pragma once
// The small closed vocabularies of the document model: the stored status of
// a document, the status shown for it, the numbering choice of an import,
// the profile selection of the setup export, and the errors of a refused
// status change and of an export. Every enumeration is exchanged by its name
// only (JSON string, bare database text); names are case-sensitive and the
// tables below list them in declaration order, which is also the order in
// which a refused name lists the valid ones. All functions are pure and may
// be called from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "model/purpose.h"
#include "money/money.h"
#include "util/result.h"

namespace quorvane {

// The stored state of a document (column documents.status). `void_` is the
// name "void" (a keyword in C++).
enum class Status : std::uint8_t { draft, issued, sent, void_ };

// "Draft", "Issued", "Sent", "Void": the names in the texts of
// StatusTransitionError, which the page matches.
std::string_view status_debug_name(Status s);

template <>
struct EnumTraits<Status> {
  static constexpr std::array<std::pair<Status, std::string_view>, 4> names{{
      {Status::draft, "draft"},
      {Status::issued, "issued"},
      {Status::sent, "sent"},
      {Status::void_, "void"},
  }};
};

// A document's place in its life: a draft (0), then numbered, issued or
// sent (1; one stage, since a sent document can go back to issued), then
// void (2). Of two copies of one document, the one further along is the
// later state.
constexpr int life_stage(Status s) { return s == Status::draft ? 0 : s == Status::void_ ? 2 : 1; }
constexpr bool further_in_life(Status a, Status b) { return life_stage(a) > life_stage(b); }

// The status shown for a document in lists and balances. Never stored.
enum class DerivedStatus : std::uint8_t { draft, issued, sent, void_, paid, part_paid, overdue };

template <>
struct EnumTraits<DerivedStatus> {
  static constexpr std::array<std::pair<DerivedStatus, std::string_view>, 7> names{{
      {DerivedStatus::draft, "draft"},
      {DerivedStatus::issued, "issued"},
      {DerivedStatus::sent, "sent"},
      {DerivedStatus::void_, "void"},
      {DerivedStatus::paid, "paid"},
      {DerivedStatus::part_paid, "part_paid"},
      {DerivedStatus::overdue, "overdue"},
  }};
};

// The derived status that shows a stored status unchanged.
DerivedStatus derived_from_stored(Status s);

// The choice, for a document type of a data pack that also exists on this
// device, of how its numbering continues. Only read, never written.
enum class NumberingResolution : std::uint8_t { device, after_max };

template <>
struct EnumTraits<NumberingResolution> {
  static constexpr std::array<std::pair<NumberingResolution, std::string_view>, 2> names{{
      {NumberingResolution::device, "device"},
      {NumberingResolution::after_max, "after_max"},
  }};
};

// What a derived status depends on beside the stored status, the purpose
// and the due date. All amounts in minor units of the document's currency.
struct BalanceFigures {
  std::int64_t gross = 0;     // the stored gross total; 0 without stored totals
  std::int64_t paid = 0;      // the sum of the document's payments
  std::int64_t credited = 0;  // the amounts credited to it by linked credit notes

  bool operator==(const BalanceFigures&) const = default;
};

// What a document's balance is made of, as storage reads it. All amounts in
// minor units of the document's currency.
struct BalanceAmounts {
  std::optional<std::int64_t> gross{};  // the stored gross total; none without stored totals
  std::vector<std::int64_t> payments{};  // by payment date, then id
  std::vector<std::int64_t> credits{};   // the gross of each issued or sent linked credit note with totals

  bool operator==(const BalanceAmounts&) const = default;
};

// The figures of `amounts`: gross 0 without stored totals, and each list
// summed in checked arithmetic in the order given, so the same rows always
// give the same answer and an overflow part-way is Overflow. The one place
// a document's payments and credits are added up.
MoneyResult<BalanceFigures> balance_figures(const BalanceAmounts& amounts);

// gross - paid - credited, or Overflow.
MoneyResult<std::int64_t> open_balance(const BalanceFigures& f);

// The status shown for a document on the day `today` ("YYYY-MM-DD"):
// draft and void as stored; issued and sent as stored for every purpose but
// sales. An issued or sent sales document is paid when its open balance is
// below 1; otherwise overdue when it has a due date that sorts before today
// (byte-wise comparison of the date texts); otherwise part_paid when its
// payments add up to more than 0; otherwise as stored. Fails only with
// Overflow, when the open balance leaves the 64-bit range.
MoneyResult<DerivedStatus> derive_status(Status stored, Purpose purpose,
                                         const std::optional<std::string>& due_date,
                                         const BalanceFigures& figures, std::string_view today);

// A refused status change. Its debug text is what a refusing command
// answers; the page says the refusal from its reason and statuses instead,
// so that its words can change without the page's sentences following.
struct StatusTransitionError {
  enum class Kind : std::uint8_t { InvalidTransition, VoidRefusedPaymentsExist };

  Kind kind = Kind::InvalidTransition;
  Status from = Status::draft;  // InvalidTransition only: the present status
  Status to = Status::draft;    // InvalidTransition only: the status asked for

  static constexpr StatusTransitionError invalid_transition(Status from, Status to) {
    return {Kind::InvalidTransition, from, to};
  }
  static constexpr StatusTransitionError void_refused_payments_exist() {
    return {Kind::VoidRefusedPaymentsExist, Status::draft, Status::draft};
  }

  // "InvalidTransition { from: Void, to: Issued }" or
  // "VoidRefusedPaymentsExist".
  std::string debug_text() const;
  // "invalid_transition" or "payments_exist".
  std::string_view reason() const;
  // The statuses' stored names; none for a refusal that names no move.
  std::optional<std::string_view> from_name() const;
  std::optional<std::string_view> to_name() const;

  bool operator==(const StatusTransitionError&) const = default;
};

// Whether a document whose status is `from` may be moved to `to`:
//   draft  -> issued;
//   issued -> sent, or void when it has no payments;
//   sent   -> issued, or void when it has no payments;
//   void   -> nothing.
// A move to void of an issued or sent document with payments is
// VoidRefusedPaymentsExist; every other move not listed (staying in place
// included) is InvalidTransition {from, to}.
Result<void, StatusTransitionError> check_status_transition(Status from, Status to,
                                                            bool has_payments);

// The profiles a setup export covers: a list of ids, or a word of which only
// "all" (exactly) is valid. The word is examined only when the selection is
// resolved, so decoding "ALL" succeeds and the export then fails.
struct ProfileSelection {
  enum class Form : std::uint8_t { List, Word };

  Form form = Form::List;
  std::vector<std::string> ids{};  // the List form
  std::string word{};              // the Word form

  static ProfileSelection list(std::vector<std::string> ids) {
    return {Form::List, std::move(ids), {}};
  }
  static ProfileSelection of_word(std::string word) { return {Form::Word, {}, std::move(word)}; }

  bool operator==(const ProfileSelection&) const = default;
};

// Read from the "profileIds" argument of export_setup: an array whose
// elements are all strings is the list form, a string the word form;
// anything else is refused with "data did not match any variant of untagged
// enum ProfileSelection". Written back in the same two forms.
template <>
struct json::Codec<ProfileSelection> {
  static void write(Writer& w, const ProfileSelection& s);
  static JsonResult<ProfileSelection> from_value(const Value& v, Road road);
};

}  // namespace quorvane
