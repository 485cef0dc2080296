#pragma once
// Where this build looks for releases and whose signature it accepts. The
// address is a reserved example domain: no update server answers there yet,
// so a check reports that it could not reach it. The key is the public half
// of the product's release-signing key pair; the private half is kept by
// whoever signs releases and is never part of the program.

#include <string_view>

namespace quorvane::updater {

// "{{target}}" and "{{arch}}" are filled with "linux" and "x86_64" on this
// system, so this build asks for the manifest in the folder linux-x86_64.
inline constexpr std::string_view kReleaseEndpoint =
    "https://updates.quorvane.example/updates/{{target}}-{{arch}}/latest.json";

// Base64 of the minisign public-key file (key id C5020314647B63AE).
inline constexpr std::string_view kReleasePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzUwMjAzMTQ2NDdCNjNBRQpSV1N1WTN0a0ZBTUN4YTlBdms5cmZ6SDVCdElHeDllbloxVmJBMHhhdkE1NHJad3hYZTJpNWlqUgo=";

}  // namespace quorvane::updater
