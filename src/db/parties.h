#pragma once
// The table `counterparties`: the customers and suppliers of a profile.
//
// Ids are made by the page (or come from a data pack); storage makes none.
// Parties are never deleted; archiving hides them from the active lists.
// The address is one column holding the compact JSON form of Address ("{}"
// when every line is absent).
//
// Every function takes the open connection from a caller that holds the
// database lock and opens no transaction; each write is one statement.
// Lists are ordered by name in SQLite's default collation (UTF-8 bytes:
// upper-case ASCII letters before lower-case); the order of equal names is
// SQLite's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/party.h"

namespace quorvane {

// The columns every party select reads, in map_party_row's order.
inline constexpr std::string_view kPartyColumns =
    "id, profile_id, name, address, email, phone, tax_id, currency, due_days, notes, archived";

// `text` with every backslash doubled, then every "%" and "_" preceded by a
// backslash, so that it matches itself alone inside a LIKE pattern whose
// ESCAPE character is the backslash.
std::string escape_like_pattern(std::string_view text);

// Maps the current row of a select of kPartyColumns. An address that does
// not read as Address JSON fails with Json; a NULL address or any column of
// the wrong storage class or range fails with Sqlite naming the column.
DbResult<Party> map_party_row(const Statement& row);

// Inserts `party` (archived as the record says, so an imported archived
// party stays archived) with `now` as created_at and updated_at, and
// `edited_at` (else `now`) as the time the user last edited it, which a
// restore compares. An existing id or a profile that does not exist is
// Duplicate.
DbResult<void> insert_party_row(Connection& db, const Party& party, std::int64_t now,
                                std::optional<std::int64_t> edited_at = std::nullopt);

// Updates every member but profile_id of the row with the party's id when
// there is one (updated_at and edited_at now; created_at stays), else
// inserts it.
DbResult<void> save_party_row(Connection& db, const Party& party);
// The same write with `edited_at` (else now) as the time the party counts
// as edited: a restore's copy keeps the edit time it was made with.
DbResult<void> write_party_row(Connection& db, const Party& party, std::optional<std::int64_t> edited_at);

// The profile's parties ordered by name; archived ones only when
// `include_archived`. The first row that fails to map fails the call.
DbResult<std::vector<Party>> select_parties_by_profile(Connection& db, std::string_view profile_id,
                                                       bool include_archived);

// The profile's parties whose name begins with `query` exactly as typed
// ("%", "_" and "\" match only themselves; ASCII letters match either case,
// other letters exactly), ordered by name. An empty query lists them all.
DbResult<std::vector<Party>> search_parties_by_name(Connection& db, std::string_view profile_id,
                                                    std::string_view query, bool include_archived);

// One party, archived or not; NotFound when no row has the id.
DbResult<Party> select_party_by_id(Connection& db, std::string_view id);

// Archives or restores a party, with updated_at and edited_at now (an
// archive is the user's edit). NotFound when no row
// has the id; archiving an archived party again succeeds.
DbResult<void> set_party_archived(Connection& db, std::string_view id, bool archived);

}  // namespace quorvane
