#pragma once
// Check codes and check references.
//
// A check code ("XXXX-XXXX", Crockford base32) is a keyed digest of a
// document's number, issue date and recipient under a secret of its issuer
// profile; whoever holds the paper quotes number and code, and the issuer
// confirms that exactly this document was issued. The secret is 32 random
// bytes stored as 64 lowercase hex digits in the setting
// "check_code_secret.{profile id}"; it is never logged, shown or answered.
// The check reference ("quorvane-ref:{profile id}:{hex of the number}") is
// put among the keywords of every issued PDF so that a changed copy can
// still be traced to the document it claims to be.
//
// Every function taking a connection runs on the caller's connection, held
// under the database lock for the whole call; none keeps state of its own.
// The format is described in docs/formats/check-reference.md.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/document.h"
#include "model/layout.h"

namespace quorvane {

using CheckSecret = std::vector<std::uint8_t>;

// The code a preview prints where no real code can be shown.
inline constexpr std::string_view kPlaceholderCheckCode = "XXXX-XXXX";
// The 32 symbols of a check code: no I, L, O or U.
inline constexpr std::string_view kCheckCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::string_view kCheckRefPrefix = "quorvane-ref:";

// The profile's secret, or none when it has no usable one: no row, a value
// that does not decode once trimmed of white space, or a value that is empty
// after trimming (an empty secret would make every code guessable from the
// number, date and name alone, so it counts as absent). Reads only; storage
// errors are answered unchanged.
DbResult<std::optional<CheckSecret>> read_check_code_secret(Connection& db, std::string_view profile_id);

// The profile's secret; when it has no usable one, 32 fresh bytes from the
// system's secure random source are stored (replacing an unusable value)
// and answered. On a failed write the setting is as it was and the drawn
// bytes are discarded.
DbResult<CheckSecret> ensure_check_code_secret(Connection& db, std::string_view profile_id);

// HMAC-SHA-256 (RFC 2104) of `message` under `key` of any length.
std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key, std::string_view message);

// The check code of a document: the first 40 bits of
// HMAC-SHA-256(secret, "{number}|{issue date}|{party name}"), most
// significant 5 bits first, as eight symbols of kCheckCodeAlphabet written
// "XXXX-XXXX". The texts are hashed exactly as stored.
std::string derive_check_code(std::span<const std::uint8_t> secret, std::string_view number_text,
                              std::string_view issue_date, std::string_view party_name);

// The code of the first 5 bytes of `digest` (at least 5 bytes).
std::string check_code_from_digest(std::span<const std::uint8_t> digest);

// "quorvane-ref:" + profile id + ":" + lowercase hex of the number's UTF-8
// bytes (an empty hex part for a document without a number).
std::string format_check_ref(std::string_view profile_id, std::string_view number_text);

// The code a preview of `layout` prints: none when the layout prints no
// code; for a stored document that is not a draft, the code printed at its
// issue, else the code derived under the profile's present secret when it
// has one and the document a number; otherwise the placeholder. Reads only.
DbResult<std::optional<std::string>> preview_check_code(Connection& db, const Layout& layout,
                                                        const Document* stored);

// The check code of the document `document_id`: none for a draft or a
// layout that prints no code; the printed code when the layout holds one;
// else the code derived under the profile's secret, none without a usable
// secret or a number. NotFound when no document has the id. Reads only.
DbResult<std::optional<std::string>> document_check_code_body(Connection& db, std::string_view document_id);

}  // namespace quorvane
