#pragma once
// The signers of a profile. The first in the profile's order is its default
// signer, whose image is the profile's signature mark; every change here
// keeps that mark in step. All are DbLock::Frame commands; the signer image
// import is in image_commands.h.

#include <string>
#include <vector>

#include "app/command.h"
#include "db/sqlite.h"
#include "model/signer.h"

namespace quorvane {

// Checks the signer's profile exists ("not found" otherwise, nothing
// written), then creates the signer (last in order, no image) or updates
// the name and title of a signer of the same profile ("not found" for a
// signer of another profile). Answers the signer as stored: trimmed name,
// blank title as none, its own image and order.
CommandResult<Signer> save_signer_body(Connection& db, const Signer& signer);

// `list_signers` (profileId): in the profile's order; none for an unknown
// profile.
CommandResult<std::vector<Signer>> list_signers_command(CommandContext& ctx, const std::string& profile_id);
// `save_signer` (signer): save_signer_body.
CommandResult<Signer> save_signer_command(CommandContext& ctx, const Signer& signer);
// `delete_signer` (signerId): drafts that named the signer name none
// afterwards; "not found" for an unknown id.
CommandResult<void> delete_signer_command(CommandContext& ctx, const std::string& signer_id);
// `make_default_signer` (signerId): first in the order, its image the
// profile's signature mark (no mark when it has none).
CommandResult<void> make_default_signer_command(CommandContext& ctx, const std::string& signer_id);

}  // namespace quorvane
