#pragma once
// The signers of a profile. The first in the profile's order is its default
// signer, whose image is the profile's signature mark; every change here
// keeps that mark in step. All are DbLock::Frame commands whose table lines
// name their body below or the storage of db/signers.h; the signer image
// import is in image_commands.h.

#include <string>
#include <vector>

#include "app/command.h"
#include "db/signers.h"
#include "db/sqlite.h"
#include "model/signer.h"

namespace quorvane {

// Checks the signer's profile exists ("not found" otherwise, nothing
// written), then creates the signer (last in order, no image) or updates
// the name and title of a signer of the same profile ("not found" for a
// signer of another profile). Answers the signer as stored: trimmed name,
// blank title as none, its own image and order.
CommandResult<Signer> save_signer_body(Connection& db, const Signer& signer);

// `save_signer` (signer): save_signer_body.
//
// `list_signers` (profileId): select_signers_by_profile, in the profile's
// order; none for an unknown profile.
//
// `delete_signer` (signerId): delete_signer_row; drafts that named the signer
// name none afterwards; "not found" for an unknown id.
//
// `make_default_signer` (signerId): make_signer_default, first in the order,
// its image the profile's signature mark (no mark when it has none).

}  // namespace quorvane
