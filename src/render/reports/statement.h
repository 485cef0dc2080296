#pragma once
// The statement of account: a party's open items grouped by currency, and
// the markup of its PDF. Pure; any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/profile.h"
#include "money/money.h"
#include "render/reports/records.h"

namespace quorvane {

// One group per currency code (byte for byte), groups by code and each
// group's items by issue date, equal keys in the order given (documents'
// creation order); each group's total is the sum of its balances. A total
// beyond 64 bits is the money error Overflow.
MoneyResult<PartyStatement> group_statement_items(std::string_view party_name,
                                                  std::span<const StatementItem> items);

// The whole markup of the statement's PDF: the profile's name, legal name
// and address, the statement's date (an ISO date, printed in the profile's
// date style) when given, the party, one table per currency with its total
// (a credit line saying "Credit" in its due-date column), or "No open
// items.".
std::string statement_markup(const Profile& profile, const PartyStatement& statement,
                             std::optional<std::string_view> date = std::nullopt);

}  // namespace quorvane
