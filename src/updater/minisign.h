#pragma once
// Minisign public keys and signatures (Ed25519), and the check of a
// signature over bytes held in memory.
//
// A public key is handed in as Base64 text that encodes a minisign
// public-key file: its comment line and its key line. A signature is the
// text of a minisign signature file: an untrusted comment, the signature
// line, the trusted comment and the global signature over the signature and
// the trusted comment. Both the plain form (the signature over the bytes)
// and the prehashed form (over their BLAKE2b-512 hash) are accepted.
//
// Plain values; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "updater/error.h"
#include "util/result.h"

namespace quorvane::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  enum class Form : std::uint8_t { Plain, Prehashed };
  Form form = Form::Plain;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign prints it ("C5020314647B63AE").
std::string key_id_text(const KeyId& id);

// Reads the Base64 text of a public-key file; white space around it is
// trimmed first. The error says what is malformed.
UpdaterResult<MinisignPublicKey> parse_public_key(std::string_view base64_text);

// Reads the text of a signature file. The error says what is malformed.
UpdaterResult<MinisignSignature> parse_signature(std::string_view text);

// Checks `signature` over exactly `bytes` with `key`: the key ids must be
// the same, the signature must verify over the bytes (or their hash, in the
// prehashed form) and the global signature over the signature and the
// trusted comment. On failure the error says which check failed.
UpdaterResult<void> verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                                           std::span<const std::uint8_t> bytes);

}  // namespace quorvane::updater
