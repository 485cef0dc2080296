/*
 * Derives a short check code for a non-draft document from a per-profile secret kept as hex text
 * in the settings. The code is an HMAC-SHA-256 over the document's number, issue date and party
 * name, cut down to eight characters. Both document lookups prefer the code already held in the
 * stored layout and derive one only when there is none, so a derived code follows the profile's
 * present secret. Reading never creates a secret; that is left to ensure_check_code_secret.
 */
#include "checkdoc/check_code.h"

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>

#include "db/documents.h"
#include "db/settings.h"
#include "util/hex.h"

namespace quorvane {

namespace {

void ensure_sodium() {
  // sodium_init is safe to call from several threads and more than once;
  // it fails only when the system offers no secure random source.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The code of a stored, non-draft document under its profile's present
// secret, or none without a usable secret or a number.
DbResult<std::optional<std::string>> derived_stored_code(Connection& db, const Document& doc) {
  QV_ASSIGN_OR_RETURN(std::optional<CheckSecret> secret, read_check_code_secret(db, doc.profile_id));
  if (!secret || !doc.number_text) return std::optional<std::string>();
  std::string code = derive_check_code(*secret, *doc.number_text, doc.issue_date, doc.party.name);
  sodium_memzero(secret->data(), secret->size());
  return std::optional<std::string>(std::move(code));
}

}  // namespace

DbResult<std::optional<CheckSecret>> read_check_code_secret(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(std::optional<std::string> stored, get_setting(db, check_code_secret_key(profile_id)));
  if (!stored) return std::optional<CheckSecret>();
  const std::string_view trimmed = trim_unicode_space(*stored);
  std::optional<CheckSecret> secret;
  if (!trimmed.empty()) secret = decode_hex(trimmed);
  // The trimmed view points into this string, so the wipe has to wait until decoding is done.
  sodium_memzero(stored->data(), stored->size());
  return secret;
}

DbResult<CheckSecret> ensure_check_code_secret(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(std::optional<CheckSecret> existing, read_check_code_secret(db, profile_id));
  // An existing secret is kept, because replacing it would change every code still derived from
  // it.
  if (existing) return std::move(*existing);
  ensure_sodium();
  CheckSecret fresh(32);
  randombytes_buf(fresh.data(), fresh.size());
  std::string hex;
  append_hex_lower(fresh, hex);
  DbResult<void> stored = upsert_setting(db, check_code_secret_key(profile_id), hex);
  // Wiped before the result is looked at, so the hex copy is cleared on success and failure alike.
  sodium_memzero(hex.data(), hex.size());
  if (!stored) {
    sodium_memzero(fresh.data(), fresh.size());
    return unexpected(std::move(stored).error());
  }
  return fresh;
}

std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
  ensure_sodium();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  std::array<std::uint8_t, 32> out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

// Needs at least five digest bytes: they make 40 bits, read as eight groups of five from the top,
// each an index from 0 to 31. Bytes 08 00 00 00 01 give the indexes 1, 0, 0, 0, then a hyphen,
// then 0, 0, 0, 1.
std::string check_code_from_digest(std::span<const std::uint8_t> digest) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 5; ++i) bits = (bits << 8) | digest[i];
  std::string code;
  for (int group = 7; group >= 0; --group) {
    code += kCheckCodeAlphabet[(bits >> (group * 5)) & 0x1f];
    if (group == 4) code += '-';
  }
  return code;
}

std::string derive_check_code(std::span<const std::uint8_t> secret, std::string_view number_text,
                              std::string_view issue_date, std::string_view party_name) {
  std::string message;
  message.reserve(number_text.size() + issue_date.size() + party_name.size() + 2);
  // Field order and separators are part of the code: changing either gives different codes for the
  // same document.
  message.append(number_text).append("|").append(issue_date).append("|").append(party_name);
  const std::array<std::uint8_t, 32> digest = hmac_sha256(secret, message);
  return check_code_from_digest(digest);
}

std::string format_check_ref(std::string_view profile_id, std::string_view number_text) {
  std::string ref(kCheckRefPrefix);
  ref.append(profile_id).append(":");
  // Hex keeps a ":" within the number from reading as the separator; "A7" becomes "4137".
  append_hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(number_text.data()), number_text.size()), ref);
  return ref;
}

DbResult<std::optional<std::string>> preview_check_code(Connection& db, const Layout& layout,
                                                        const Document* stored) {
  if (!layout.check_code) return std::optional<std::string>();
  // The layout passed in decides whether a code shows at all. Drafts, unstored documents and those
  // with no derivable code get the placeholder.
  if (stored && stored->status != Status::draft) {
    if (stored->layout.printed_check_code) return stored->layout.printed_check_code;
    QV_ASSIGN_OR_RETURN(std::optional<std::string> code, derived_stored_code(db, *stored));
    if (code) return code;
  }
  return std::optional<std::string>(std::string(kPlaceholderCheckCode));
}

// Unlike the preview, answers none instead of a placeholder, and goes by the stored layout.
DbResult<std::optional<std::string>> document_check_code_body(Connection& db, std::string_view document_id) {
  QV_ASSIGN_OR_RETURN(Document doc, select_document_by_id(db, document_id));
  if (doc.status == Status::draft || !doc.layout.check_code) return std::optional<std::string>();
  if (doc.layout.printed_check_code) return doc.layout.printed_check_code;
  return derived_stored_code(db, doc);
}

}  // namespace quorvane
