#include "model/credit_link.h"

#include <string_view>

namespace quorvane {

namespace {

constexpr std::string_view kCorrects = ": a credit note corrects an issued invoice";

// What a document of purpose "other" is, by its type's built-in kind.
std::string_view other_kind_fault(std::optional<BuiltinType> kind) {
  if (!kind) return "is not an invoice";
  switch (*kind) {
    case BuiltinType::delivery_note:
      return "is a delivery note";
    case BuiltinType::payment_receipt:
      return "is a payment receipt";
    case BuiltinType::letter:
      return "is a letter";
    case BuiltinType::certificate:
      return "is a certificate";
    case BuiltinType::blank:
      return "is a blank document";
    case BuiltinType::invoice:
    case BuiltinType::estimate:
    case BuiltinType::credit_note:
    case BuiltinType::purchase_order:
      break;
  }
  return "is not an invoice";
}

std::optional<std::string_view> target_fault(const Document& target, std::optional<BuiltinType> kind) {
  switch (target.purpose) {
    case Purpose::credit:
      return "is a credit note";
    case Purpose::estimate:
      return "is an estimate";
    case Purpose::purchase:
      return "is a purchase order";
    case Purpose::other:
      return other_kind_fault(kind);
    case Purpose::sales:
      break;
  }
  switch (target.status) {
    case Status::draft:
      return "is still a draft";
    case Status::void_:
      return "is void";
    case Status::issued:
    case Status::sent:
      break;
  }
  return std::nullopt;
}

std::string refusal(std::string_view document, std::string_view fault) {
  std::string text = "refused: ";
  text += document;
  text += ' ';
  text += fault;
  text += kCorrects;
  return text;
}

}  // namespace

std::optional<std::string> credit_target_refusal(const Document& note, const Document& target,
                                                 std::optional<BuiltinType> target_kind) {
  if (note.profile_id != target.profile_id) return "refused: the original document is in a different profile";
  if (note.currency != target.currency) return "refused: the original document is in a different currency";
  const std::optional<std::string_view> fault = target_fault(target, target_kind);
  if (!fault) return std::nullopt;
  const bool numbered = target.number_text && !target.number_text->empty();
  return refusal(numbered ? std::string_view(*target.number_text) : "the credited document", *fault);
}

std::string missing_credit_target_refusal() { return refusal("the credited document", "no longer exists"); }

}  // namespace quorvane
