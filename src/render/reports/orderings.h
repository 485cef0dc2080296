#pragma once
// The orders the reports print their rows in. Every ordering is a stable
// ascending sort; text keys compare as unsigned bytes of their UTF-8 form,
// a text that begins another sorting first, with no case folding, trimming
// or locale collation (so "EUR" < "USD" < "eur" < "Équipe"). Pure; any
// thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/reports/answers.h"
#include "model/signer_snap.h"
#include "render/reports/records.h"

namespace quorvane {

// a < b, byte by byte as unsigned.
bool bytes_less(std::string_view a, std::string_view b);

void sort_summary_currencies(std::vector<CurrencySummaryRow>& rows);       // by code
void sort_summary_purchase_orders(std::vector<PurchaseOrderRow>& rows);    // by issue date, party name
void sort_register_series(std::vector<RegisterSeries>& series);           // by type order, type name
void sort_statement_groups(std::vector<StatementGroup>& groups);          // by code
void sort_statement_items(std::vector<StatementItem>& items);             // by issue date
// Sorts positions into `entries` by the entries' number texts; the entries
// stay where they are.
void sort_register_rows(std::vector<std::size_t>& positions, std::span<const RegisterEntry> entries);

// The positions, in their order, whose entry's issue date lies in
// [from, to] (texts compared bytewise; both ends included).
std::vector<std::size_t> filter_register_by_range(std::span<const std::size_t> positions,
                                                  std::span<const RegisterEntry> entries, std::string_view from,
                                                  std::string_view to);

// The signer as the register prints it: the trimmed name, then ", " and the
// trimmed title when that is not blank; none when the trimmed name is empty.
std::optional<std::string> format_signer_name_and_title(const SignerSnap& signer);

}  // namespace quorvane
