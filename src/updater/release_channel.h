#pragma once
// Where this build looks for releases and whose signature it accepts, as the
// configuration document gives them. The address is a reserved example
// domain: no update server answers there yet, so a check reports that it
// could not reach it. The key is the public half of the product's
// release-signing key pair (Base64 of the minisign public-key file); the
// private half is kept by whoever signs releases and is never part of the
// program.

#include <string_view>

#include "util/app_config.h"

namespace quorvane::updater {

// "{{target}}" and "{{arch}}" are filled with "linux" and "x86_64" on this
// system, so this build asks for the manifest in the folder linux-x86_64.
inline constexpr std::string_view kReleaseEndpoint = app_config::kUpdaterEndpoint;
inline constexpr std::string_view kReleasePublicKey = app_config::kUpdaterPubkey;

}  // namespace quorvane::updater
