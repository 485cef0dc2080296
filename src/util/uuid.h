#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// A random version-4 UUID as 36 lower-case characters
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"), from libsodium's secure random
// source. Safe to call from any thread.
std::string new_uuid_v4();

// True when `text` has the shape new_uuid_v4() produces (any version digit).
bool looks_like_uuid(std::string_view text);

// A UUID's 16 bytes, from the text looks_like_uuid() accepts (none from any
// other), and that very text again: a book's ids held in 16 bytes, not 36.
// Ordered as bytes, UUIDs order as their texts do.
using UuidBytes = std::array<std::uint8_t, 16>;
inline constexpr std::size_t kUuidTextSize = 36;
std::optional<UuidBytes> uuid_bytes(std::string_view text);
// Writes the 36 characters of the UUID `bytes` at `out`.
void write_uuid_text(std::span<const std::uint8_t, 16> bytes, char* out);

}  // namespace quorvane
