/*
 * Decides which status a document shows and which status changes it may make, and reads and writes
 * the profile selection of an export. Payments and credits are first summed into figures, the
 * figures give the open balance, and the balance, due date and today's date give the shown status.
 * Arithmetic failures travel up as results, and a refused change is returned as an error value
 * that can describe itself.
 */
#include "model/status.h"

namespace quorvane {

std::string_view status_debug_name(Status s) {
  switch (s) {
    case Status::draft:
      return "Draft";
    case Status::issued:
      return "Issued";
    case Status::sent:
      return "Sent";
    case Status::void_:
      return "Void";
  }
  // Reached only when s holds a value outside the enumerators.
  return {};
}

DerivedStatus derived_from_stored(Status s) {
  switch (s) {
    case Status::draft:
      return DerivedStatus::draft;
    case Status::issued:
      return DerivedStatus::issued;
    case Status::sent:
      return DerivedStatus::sent;
    case Status::void_:
      return DerivedStatus::void_;
  }
  return DerivedStatus::draft;
}

MoneyResult<BalanceFigures> balance_figures(const BalanceAmounts& amounts) {
  BalanceFigures f{.gross = amounts.gross.value_or(0)};
  for (const std::int64_t amount : amounts.payments) {
    // Each step is checked, not just the total: the largest 64-bit value followed by 1 and -1
    // fails at the 1, although the full sum would fit.
    QV_ASSIGN_OR_RETURN(f.paid, checked_add(f.paid, amount));
  }
  for (const std::int64_t amount : amounts.credits) {
    QV_ASSIGN_OR_RETURN(f.credited, checked_add(f.credited, amount));
  }
  return f;
}

MoneyResult<std::int64_t> open_balance(const BalanceFigures& f) {
  QV_ASSIGN_OR_RETURN(const std::int64_t after_payments, checked_sub(f.gross, f.paid));
  return checked_sub(after_payments, f.credited);
}

MoneyResult<DerivedStatus> derive_status(Status stored, Purpose purpose,
                                         const std::optional<std::string>& due_date,
                                         const BalanceFigures& figures, std::string_view today) {
  const bool open_to_payment = stored == Status::issued || stored == Status::sent;
  // Returning before the balance is computed means figures that overflow cannot fail a draft, a
  // void document or one that is not a sale.
  if (!open_to_payment || purpose != Purpose::sales) return derived_from_stored(stored);
  QV_ASSIGN_OR_RETURN(const std::int64_t open, open_balance(figures));
  // Zero and negative balances both count as paid, so an overpaid document is paid, and so is one
  // with gross 0 and no payments or credits. This test precedes the due date, so a settled
  // document never shows as overdue.
  if (open < 1) return DerivedStatus::paid;
  if (due_date && today > std::string_view(*due_date)) return DerivedStatus::overdue;
  // Only payments count here: gross 1000 with 300 paid is part_paid, while gross 1000 with 300
  // credited and nothing paid keeps its stored status.
  if (figures.paid > 0) return DerivedStatus::part_paid;
  return derived_from_stored(stored);
}

std::string StatusTransitionError::debug_text() const {
  if (kind == Kind::VoidRefusedPaymentsExist) return "VoidRefusedPaymentsExist";
  std::string out = "InvalidTransition { from: ";
  out += status_debug_name(from);
  out += ", to: ";
  out += status_debug_name(to);
  out += " }";
  return out;
}

std::string_view StatusTransitionError::reason() const {
  return kind == Kind::VoidRefusedPaymentsExist ? "payments_exist" : "invalid_transition";
}

std::optional<std::string_view> StatusTransitionError::from_name() const {
  if (kind != Kind::InvalidTransition) return std::nullopt;
  return enum_name(from);
}

std::optional<std::string_view> StatusTransitionError::to_name() const {
  if (kind != Kind::InvalidTransition) return std::nullopt;
  return enum_name(to);
}

Result<void, StatusTransitionError> check_status_transition(Status from, Status to,
                                                            bool has_payments) {
  const auto refuse = [&] {
    return unexpected(StatusTransitionError::invalid_transition(from, to));
  };
  switch (from) {
    case Status::draft:
      if (to == Status::issued) return {};
      return refuse();
    case Status::issued:
    case Status::sent:
      if (to == Status::void_) {
        if (has_payments) return unexpected(StatusTransitionError::void_refused_payments_exist());
        return {};
      }
      if (from == Status::issued && to == Status::sent) return {};
      if (from == Status::sent && to == Status::issued) return {};
      return refuse();
    case Status::void_:
      return refuse();
  }
  return refuse();
}

void json::Codec<ProfileSelection>::write(Writer& w, const ProfileSelection& s) {
  if (s.form == ProfileSelection::Form::Word) {
    w.string(s.word);
    return;
  }
  json::write(w, s.ids);
}

json::JsonResult<ProfileSelection> json::Codec<ProfileSelection>::from_value(const Value& v, Road) {
  if (v.is_array()) {
    std::vector<std::string> ids;
    ids.reserve(v.items().size());
    bool all_strings = true;
    for (const Value& e : v.items()) {
      if (!e.is_string()) {
        // Leaves the loop for the shared error at the end, so one non-string element refuses the
        // whole array. An empty array passes as an empty list.
        all_strings = false;
        break;
      }
      ids.push_back(e.as_string());
    }
    if (all_strings) return ProfileSelection::list(std::move(ids));
  } else if (v.is_string()) {
    return ProfileSelection::of_word(v.as_string());
  }
  return unexpected(JsonError{"data did not match any variant of untagged enum ProfileSelection"});
}

}  // namespace quorvane
