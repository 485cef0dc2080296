/*
 * Builds the folder and file names under which PDFs are stored, and finds or creates the folder
 * itself. Outside text first passes through sanitise_file_name_part, which decodes it with
 * next_utf8, and is then cut to a byte limit; the cut relies on that order, since it finds
 * character boundaries by assuming valid UTF-8. Reserved device names are checked last, on the
 * finished stem. path_to_text uses the same decoder to turn a stored path into valid text.
 */
#include "pdfstore/docs_folder.h"

#include <array>
#include <system_error>

#include "db/profiles.h"
#include "db/settings.h"
#include "platform/documents_folder.h"
#include "util/ascii.h"

namespace quorvane {

namespace {

// One character of UTF-8 text: its scalar value and its length in bytes; a
// byte that starts no valid sequence is answered alone with value -1.
struct NameChar {
  std::int32_t value = -1;
  std::size_t length = 1;
};

// Requires i < s.size(). A refused sequence still has length 1, so a caller adding the length
// always moves on. For example, C3 A9 gives 3 << 6 | 0x29 = 0xE9 with length 2.
NameChar next_utf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  std::int32_t value = 0;
  std::int32_t min = 0;
  if ((b0 & 0xe0) == 0xc0) {
    length = 2, value = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    length = 3, value = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    length = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (i + length > s.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) return {};
    value = (value << 6) | (b & 0x3f);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode. C0 AF would decode to 0x2F, a
  // slash, but that is below the two-byte minimum 0x80.
  if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return {};
  return {value, length};
}

bool is_bidi_control(std::int32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

bool replaced_character(std::int32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  constexpr std::string_view kReplaced = "*?\\|\"/:<>";
  // The range test must precede the cast: U+012A narrowed to a char would become 0x2A and pass for
  // an asterisk.
  return c < 0x80 && kReplaced.find(static_cast<char>(c)) != std::string_view::npos;
}

void trim_end_dots_and_spaces(std::string& s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
}

// Windows reserves these names even when an extension follows, so the caller passes the stem
// without one.
bool reserved_device_name(std::string_view stem) {
  constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view name : kPlain) {
    if (ascii_equal_ignoring_case(stem, name)) return true;
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    return ascii_equal_ignoring_case(stem.substr(0, 3), "COM") ||
           ascii_equal_ignoring_case(stem.substr(0, 3), "LPT");
  }
  return false;
}

// The first `count` characters of `text` (all of it when shorter).
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) i += next_utf8(text, i).length;
  return text.substr(0, i);
}

// Counted in bytes, so a stem at this limit still fits kMaxFileNameBytes once the extension and
// the reserved suffix room are added.
constexpr std::size_t kMaxStemBytes = kMaxFileNameBytes - kFreeNameSuffixRoom - kPdfExtension.size();

}  // namespace

// The stored override wins over default_root, and the platform's folder is asked for last. A
// failed read of the setting is returned as an error rather than passed over, so PDFs do not
// silently land in a different folder from the one chosen.
PdfStoreResult<std::filesystem::path> resolve_docs_folder(Connection& db, const std::filesystem::path& default_root) {
  DbResult<std::optional<std::string>> override_root = get_setting(db, setting_keys::kDocsFolderOverride);
  if (!override_root) return unexpected(PdfStoreError::db(std::move(override_root).error()));
  if (override_root.value()) return std::filesystem::path(*override_root.value());
  if (!default_root.empty()) return default_root;
  if (std::optional<std::filesystem::path> documents = platform::user_documents_folder()) return *documents;
  return unexpected(PdfStoreError::message("the Documents folder could not be found"));
}

// May return an empty string, as for ".." or text of spaces alone, so callers need a fallback.
// "A/B: 7" becomes "A-B- 7".
std::string sanitise_file_name_part(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const NameChar c = next_utf8(text, i);
    if (is_bidi_control(c.value)) {
      // An override or isolate would show the name reversed or reordered
      // (a party "\u202Efdp.exe" reads as "exe.pdf"); it is dropped, since
      // it carries nothing the name needs.
      i += c.length;
      continue;
    }
    if (c.value < 0 || replaced_character(c.value)) {
      // Looking at the last character written merges runs, typed hyphens included: "a/-b" gives
      // "a-b".
      if (out.empty() || out.back() != '-') out += '-';
    } else if (c.value == '-') {
      if (out.empty() || out.back() != '-') out += '-';
    } else {
      out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  // Windows drops trailing dots and spaces from names, so one left here would make the stored name
  // differ from the one built.
  trim_end_dots_and_spaces(out);
  const std::size_t start = out.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : out.substr(start);
}

// text[cut] is the first byte left out; while it is a continuation byte the cut would split a
// character, so it moves back. "aé" is three bytes, and a limit of 2 gives "a". Cutting can expose
// a new trailing dot or space, hence the second trim.
std::string cut_name_part(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  trim_end_dots_and_spaces(out);
  return out;
}

std::string profile_folder_name(const Profile& profile) {
  // The start of the id tells apart profiles with the same display name. Sanitising never
  // lengthens text, so the suffix is at most 35 bytes: eight characters of up to four bytes, and
  // three of its own. Only the display name is shortened, so the id part stays whole.
  const std::string suffix = " (" + sanitise_file_name_part(first_characters(profile.id, 8)) + ")";
  std::string display = sanitise_file_name_part(profile.display_name);
  if (display.size() + suffix.size() > kMaxFileNameBytes) {
    display = cut_name_part(display, kMaxFileNameBytes - suffix.size());
  }
  return display + suffix;
}

platform::FileResult<std::filesystem::path> ensure_profile_docs_folder(platform::Files& files,
                                                                      const std::filesystem::path& root,
                                                                      std::string_view folder_name) {
  // folder_name must be a single sanitised component, as profile_folder_name gives: joining an
  // absolute path would discard root.
  std::filesystem::path folder = root / kProductFolderName / std::filesystem::path(std::string(folder_name));
  QV_TRY(files.create_folders(folder));
  return folder;
}

PdfStoreResult<std::filesystem::path> resolve_profile_docs_folder(Connection& db, platform::Files& files,
                                                                  const std::filesystem::path& root,
                                                                  std::string_view profile_id) {
  // The profile is read before anything is created, so a failed read leaves no folder behind.
  DbResult<Profile> profile = select_profile_by_id(db, profile_id);
  if (!profile) return unexpected(PdfStoreError::db(std::move(profile).error()));
  platform::FileResult<std::filesystem::path> folder =
      ensure_profile_docs_folder(files, root, profile_folder_name(profile.value()));
  if (!folder) return unexpected(PdfStoreError::io(std::move(folder).error()));
  return std::move(folder).value();
}

// The number has priority for the space, and the party name gets what remains. "A-7" with "Bo/Co"
// gives the stem "A-7 Bo-Co".
std::string build_pdf_file_name(std::string_view number_text, std::string_view party_name) {
  std::string number = sanitise_file_name_part(number_text);
  std::string party = sanitise_file_name_part(party_name);
  if (number.size() > kMaxStemBytes) {
    // The number alone is too long: it is cut, and no party name fits.
    number = cut_name_part(number, kMaxStemBytes);
    party.clear();
  } else if (!number.empty() && !party.empty()) {
    // The extra byte is the space between the two. The comparison below keeps the unsigned
    // subtraction from wrapping when the number fills the whole stem.
    const std::size_t used = number.size() + 1;
    party = used < kMaxStemBytes ? cut_name_part(party, kMaxStemBytes - used) : std::string();
  } else {
    // At least one of the two is empty here, so the party may use the full length.
    party = cut_name_part(party, kMaxStemBytes);
  }
  std::string stem;
  // Tested again because the cut may have emptied the party; joining regardless would leave a
  // trailing space.
  if (!number.empty() && !party.empty()) {
    stem = number + " " + party;
  } else if (!number.empty()) {
    stem = number;
  } else if (!party.empty()) {
    stem = party;
  } else {
    stem = "Document";
  }
  // Matches whole stems only: "NUL" becomes "NUL_", while "NUL 7" stays as it is.
  if (reserved_device_name(stem)) stem += "_";
  return stem + std::string(kPdfExtension);
}

// Each undecodable byte becomes one U+FFFD, so the text may no longer name the same file and the
// path itself must be kept for opening it. Binding native() to a std::string needs a platform with
// narrow paths, such as POSIX.
std::string path_to_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  std::string out;
  out.reserve(native.size());
  for (std::size_t i = 0; i < native.size();) {
    const NameChar c = next_utf8(native, i);
    if (c.value < 0) {
      out += "\xef\xbf\xbd";
    } else {
      out.append(native, i, c.length);
    }
    i += c.length;
  }
  return out;
}

}  // namespace quorvane
