#pragma once
// One payment received against an issued sales document. The page makes it
// (with its own id) and hands it to add_payment; the table `payments` keeps
// it (date in paid_on, amount in amount_minor) with a created_at that is not
// part of the record. The record bounds nothing and checks no text.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.h"

namespace quorvane {

struct Payment {
  std::string id{};
  std::string document_id{};
  std::string date{};       // "YYYY-MM-DD", the day the money arrived
  std::int64_t amount = 0;  // minor units of the document's currency
  std::string method{};     // free text, may be empty
  std::optional<std::string> reference = std::nullopt;

  bool operator==(const Payment&) const = default;
};

// Written with reference left out when absent. On input id, document_id,
// date, amount and method are required (in that order); the array form has
// five or six elements.
template <>
struct json::Record<Payment> {
  static constexpr std::string_view name = "Payment";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &Payment::id), json::field("document_id", &Payment::document_id),
      json::field("date", &Payment::date), json::field("amount", &Payment::amount),
      json::field("method", &Payment::method), json::optional("reference", &Payment::reference));
};

// The "payment" argument of add_payment; a failure is the argument error
// naming the key and the command.
json::JsonResult<Payment> decode_add_payment_arg(const json::Value& args);

}  // namespace quorvane
