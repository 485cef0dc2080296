#pragma once
// A document's open balance and the status shown for it, derived anew on
// every read from its stored status, totals, payments and linked credit
// notes and the day; the derived status is never stored.
//
// Takes the locked connection of the caller (the command frame holds the
// database mutex); takes no lock itself and writes nothing.

#include <cstdint>
#include <string_view>

#include "app/error.h"
#include "db/document_briefs.h"
#include "db/sqlite.h"
#include "json/json.h"
#include "model/document.h"
#include "model/status.h"

namespace quorvane {

// The answer of document_balance.
struct DocumentBalance {
  std::int64_t balance_minor = 0;  // gross less payments and linked credit notes
  DerivedStatus derived_status = DerivedStatus::draft;

  bool operator==(const DocumentBalance&) const = default;
};

template <>
struct json::Record<DocumentBalance> {
  static constexpr std::string_view name = "DocumentBalance";
  static constexpr auto fields =
      std::make_tuple(json::field("balance_minor", &DocumentBalance::balance_minor),
                      json::field("derived_status", &DocumentBalance::derived_status));
};

// The three figures of a document's balance: the gross of its stored totals
// (0 without), the sum of its payments and the gross of the issued or sent
// credit notes linked to it, as storage reads them and balance_figures adds
// them up. A failed read answers its storage error ("not found" when the
// document has no row); a sum outside the 64-bit range the money error
// Overflow.
CommandResult<BalanceFigures> read_balance_figures(Connection& db, std::string_view document_id);

// The document's balance must stay computable with what is stored: a
// write that would carry its payment sum or open balance outside the 64-bit
// range (a payment added or removed, a credit note linked or moved in or
// out of the credited ones) is undone and refused with the money error
// Overflow, since stored it would make every later balance of the document,
// and so every list and summary that holds it, unreadable. Run after the
// write, inside the caller's savepoint, with the very sums every reader
// makes.
CommandResult<void> check_balance_computable(Connection& db, std::string_view document_id);

// The open balance (gross less payments less the gross of the issued or
// sent credit notes linked to it, gross 0 without stored totals) and the
// derived status of `doc` on the day `today`. The reads run for every
// document, drafts and void ones included. A failed read answers its
// storage error ("not found" when the document has no row); a balance
// outside the 64-bit range answers the money error Overflow.
CommandResult<DocumentBalance> derive_document_status(Connection& db, const Document& doc, std::string_view today);

// The same from amounts already read (a list or summary reads those of a
// whole profile at once); fails only with Overflow.
CommandResult<DocumentBalance> document_balance_of(const Document& doc, const BalanceAmounts& amounts,
                                                   std::string_view today);

// The same for a document read as a brief.
CommandResult<DocumentBalance> document_balance_of(const DocumentBrief& doc, const BalanceAmounts& amounts,
                                                   std::string_view today);

}  // namespace quorvane
