/*
 * Reads minisign keys and signatures into fixed-size values and verifies a signature over bytes in
 * memory with libsodium. Both parsers split the text into lines, decode the Base64 ones and check
 * the exact decoded length before copying fields out by offset. Verification then takes the two
 * parsed values and goes from the key ids to the signature over the bytes and last to the one over
 * the trusted comment.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace quorvane::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init returns 1 when the library was already initialised, which is as good as 0; only a
// negative value is a failure.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Strict Base64 (the standard alphabet, with padding) of at most `max`
// bytes; empty text is none.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out, std::size_t max) {
  if (text.empty()) return false;
  // The buffer starts at the full cap, so longer data makes the decoder fail instead of being cut;
  // the vector shrinks to the real length afterwards.
  out.assign(max, 0);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and still reports
  // success. Comparing that pointer with the end of the text is what rejects trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.resize(len);
  return true;
}

// The lines of `text`, each without its line end ("\n" or "\r\n"); a final
// line end adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // An id with the bytes 01 02 03 04 05 06 07 08 becomes "0807060504030201".
  std::string s;
  // Minisign prints the id as a little-endian number.
  for (std::size_t i = id.size(); i-- > 0;) {
    s.push_back(kHex[id[i] >> 4]);
    s.push_back(kHex[id[i] & 0xF]);
  }
  return s;
}

UpdaterResult<MinisignPublicKey> parse_public_key(std::string_view base64_text) {
  if (!sodium_ready()) return unexpected(std::string("the signature library could not start"));
  const std::string_view text = trim(base64_text);
  std::vector<std::uint8_t> file;
  // Base64 never decodes to more bytes than it has characters (4 give at most 3), so the text's
  // own length is a sufficient cap.
  if (!decode_base64(text, file, text.size())) {
    return unexpected(std::string("invalid update public key: not Base64 text"));
  }
  const std::string_view file_text(reinterpret_cast<const char*>(file.data()), file.size());
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return unexpected(std::string("invalid update public key: not a minisign public-key file"));
  }
  std::vector<std::uint8_t> raw;
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the
  // offsets 2 and 10 below. The length is tested before raw[0] and raw[1] are read.
  if (!decode_base64(lines[1], raw, 64) || raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd') {
    return unexpected(std::string("invalid update public key: not an Ed25519 minisign key"));
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw.data() + 10, key.key.size());
  return key;
}

UpdaterResult<MinisignSignature> parse_signature(std::string_view text) {
  if (!sodium_ready()) return unexpected(std::string("the signature library could not start"));
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return unexpected(std::string("invalid release signature: not a minisign signature file"));
  }
  std::vector<std::uint8_t> raw;
  // 2 algorithm bytes, 8 of key id and 64 of signature make 74.
  if (!decode_base64(lines[1], raw, 128) || raw.size() != 74) {
    return unexpected(std::string("invalid release signature: malformed signature line"));
  }
  MinisignSignature sig;
  // The two forms differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  if (raw[0] == 'E' && raw[1] == 'd') {
    sig.form = MinisignSignature::Form::Plain;
  } else if (raw[0] == 'E' && raw[1] == 'D') {
    sig.form = MinisignSignature::Form::Prehashed;
  } else {
    return unexpected(std::string("invalid release signature: unknown signature algorithm"));
  }
  std::memcpy(sig.key_id.data(), raw.data() + 2, sig.key_id.size());
  std::memcpy(sig.signature.data(), raw.data() + 10, sig.signature.size());
  // The global signature covers the comment without its "trusted comment: " label, so the label
  // must be cut off here for verification to succeed.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::vector<std::uint8_t> global;
  if (!decode_base64(lines[3], global, 128) || global.size() != 64) {
    return unexpected(std::string("invalid release signature: malformed global signature"));
  }
  std::memcpy(sig.global_signature.data(), global.data(), global.size());
  return sig;
}

UpdaterResult<void> verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                                           std::span<const std::uint8_t> bytes) {
  if (!sodium_ready()) return unexpected(std::string("the signature library could not start"));
  // Comparing the ids first lets the error name both keys; the proof itself comes from the
  // signatures below.
  if (signature.key_id != key.key_id) {
    return unexpected("release signature refused: it was made with the key " + key_id_text(signature.key_id) +
                      ", not with the update key " + key_id_text(key.key_id));
  }
  int verified = -1;
  if (signature.form == MinisignSignature::Form::Prehashed) {
    // This form signs the 64-byte unkeyed BLAKE2b hash, so the hash takes the place of the file's
    // bytes in the check.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), bytes.data(), bytes.size(), key.key.data());
  }
  if (verified != 0) {
    return unexpected(std::string("release signature refused: the file does not match its signature"));
  }
  // The signed message is the 64 signature bytes followed directly by the comment: a comment of 20
  // characters makes 84 bytes. Another order or a separator would make every check fail.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return unexpected(std::string("release signature refused: the trusted comment does not match its signature"));
  }
  return {};
}

}  // namespace quorvane::updater
