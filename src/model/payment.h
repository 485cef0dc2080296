#pragma once
// One payment received against an issued sales document. The page makes it
// (with its own id) and hands it to add_payment; the table `payments` keeps
// it (date in paid_on, amount in amount_minor) with a created_at that is not
// part of the record. The record bounds nothing and checks no text.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct Payment {
  std::string id;
  std::string document_id;
  std::string date;          // "YYYY-MM-DD", the day the money arrived
  std::int64_t amount = 0;   // minor units of the document's currency
  std::string method;        // free text, may be empty
  std::optional<std::string> reference = std::nullopt;

  bool operator==(const Payment&) const = default;
};

}  // namespace quorvane
