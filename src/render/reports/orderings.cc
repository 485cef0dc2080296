/*
 * Puts report rows in their printed order, and picks register rows by date and formats signers.
 * The text comparisons for order go through bytes_less, so the result does not depend on the
 * machine's locale. Rows with equal keys keep the order the caller gave them. Register rows are
 * handled as positions into the entries, so each position must be below the number of entries.
 */
#include "render/reports/orderings.h"

#include <algorithm>
#include <cstring>

#include "util/utf8.h"

namespace quorvane {

bool bytes_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);  // memcmp compares unsigned bytes
  // When the common part is equal the shorter text comes first: "INV-1" before "INV-10".
  return c < 0 || (c == 0 && a.size() < b.size());
}

void sort_summary_currencies(std::vector<CurrencySummaryRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CurrencySummaryRow& a, const CurrencySummaryRow& b) { return bytes_less(a.code, b.code); });
}

void sort_summary_purchase_orders(std::vector<PurchaseOrderRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const PurchaseOrderRow& a, const PurchaseOrderRow& b) {
    // The party name decides only between equal dates.
    if (a.issue_date != b.issue_date) return bytes_less(a.issue_date, b.issue_date);
    return bytes_less(a.party_name, b.party_name);
  });
}

void sort_register_series(std::vector<RegisterSeries>& series) {
  std::stable_sort(series.begin(), series.end(), [](const RegisterSeries& a, const RegisterSeries& b) {
    if (a.type_order != b.type_order) return a.type_order < b.type_order;
    return bytes_less(a.type_name, b.type_name);
  });
}

void sort_statement_groups(std::vector<StatementGroup>& groups) {
  std::stable_sort(groups.begin(), groups.end(),
                   [](const StatementGroup& a, const StatementGroup& b) { return bytes_less(a.code, b.code); });
}

void sort_statement_items(std::vector<StatementItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const StatementItem& a, const StatementItem& b) {
    return bytes_less(a.issue_date, b.issue_date);
  });
}

// Numbers are compared as text, so "INV-10" comes before "INV-9".
void sort_register_rows(std::vector<std::size_t>& positions, std::span<const RegisterEntry> entries) {
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
    return bytes_less(entries[a].number_text, entries[b].number_text);
  });
}

std::vector<std::size_t> filter_register_by_range(std::span<const std::size_t> positions,
                                                  std::span<const RegisterEntry> entries, std::string_view from,
                                                  std::string_view to) {
  std::vector<std::size_t> out;
  for (const std::size_t p : positions) {
    const std::string_view date = entries[p].issue_date;
    // Negating both tests keeps the ends in: from "b" to "d" keeps "b" and "d" but drops "da",
    // which sorts after "d".
    if (!bytes_less(date, from) && !bytes_less(to, date)) out.push_back(p);
  }
  return out;
}

std::optional<std::string> format_signer_name_and_title(const SignerSnap& signer) {
  const std::string_view name = trim_unicode_space(signer.name);
  if (name.empty()) return std::nullopt;
  std::string out(name);
  if (signer.title) {
    const std::string_view title = trim_unicode_space(*signer.title);
    // A blank title counts as none, so no comma is left hanging after the name.
    if (!title.empty()) {
      out += ", ";
      out += title;
    }
  }
  return out;
}

}  // namespace quorvane
