#pragma once
// The parties (customers and suppliers) of a profile. Parties are never
// deleted; archiving hides them from the lists that leave archived ones
// out. All are DbLock::Frame commands over the storage of db/parties.h;
// nothing is validated here.

#include <string>
#include <vector>

#include "app/command.h"
#include "model/party.h"

namespace quorvane {

// `search_parties` (profileId, query, includeArchived): the parties whose
// name begins with the query as typed ("%", "_" and "\" match themselves;
// letters A to Z in either case, others only in their own), ordered by name
// byte for byte. An empty query lists them all.
CommandResult<std::vector<Party>> search_parties_command(CommandContext& ctx, const std::string& profile_id,
                                                         const std::string& query, const bool& include_archived);

// `list_parties` (profileId, includeArchived): ordered by name.
CommandResult<std::vector<Party>> list_parties_command(CommandContext& ctx, const std::string& profile_id,
                                                       const bool& include_archived);

// `save_party` (party): updates the party with that id (its profile and
// creation time stay) or inserts it.
CommandResult<void> save_party_command(CommandContext& ctx, const Party& party);

// `archive_party` (id, archived): archives or restores; "not found" for an
// unknown id.
CommandResult<void> archive_party_command(CommandContext& ctx, const std::string& id, const bool& archived);

}  // namespace quorvane
