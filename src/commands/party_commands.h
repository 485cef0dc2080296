#pragma once
// The parties (customers and suppliers) of a profile. Parties are never
// deleted; archiving hides them from the lists that leave archived ones
// out. Every command is a DbLock::Frame command whose table line names the
// storage function of db/parties.h as its body; nothing is validated here.
//
// `search_parties` (profileId, query, includeArchived): search_parties_by_name,
// the parties whose name begins with the query as typed ("%", "_" and "\"
// match themselves; letters A to Z in either case, others only in their
// own), ordered by name byte for byte. An empty query lists them all.
//
// `list_parties` (profileId, includeArchived): select_parties_by_profile,
// ordered by name.
//
// `save_party` (party): save_party_row, which updates the party with that id
// (its profile and creation time stay) or inserts it.
//
// `archive_party` (id, archived): set_party_archived, which archives or
// restores; "not found" for an unknown id.

#include "db/parties.h"
