#pragma once
// The documents folder: where issued PDFs (and reports and imported PDFs)
// are written as ordinary files, and how those files are named.
//
//   {documents root}/Quorvane/{display name} ({first 8 characters of the id})/
//       {number} {party}.pdf, or "{number} {party} (n).pdf" when taken
//
// Every name made here is safe (no path separators, reserved characters,
// controls or reserved device names) and fits 255 bytes of UTF-8, with room
// left for " (99999)" and ".pdf". Files are created exclusively, so an
// existing file is never overwritten. The layout is described in
// docs/formats/documents-folder.md.
//
// The callers hold the database lock while they resolve folders and write
// files; the functions keep no state. Every file operation goes through the
// `Files` handed in.

#include <filesystem>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "model/profile.h"
#include "pdfstore/error.h"
#include "pdfstore/file_names.h"
#include "platform/files.h"
#include "util/result.h"

namespace quorvane {

inline constexpr std::string_view kProductFolderName = "Quorvane";
// The longest file or folder name written, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The documents root: the setting `docs_folder_override` when it exists (its
// text used as it is, neither tested nor made absolute); else
// `default_root` when it is not empty (the host's root, which tests set);
// else the desktop's Documents folder. Fails with the storage error (Db,
// "not found" included) or, when no Documents folder is known, a Message
// saying so.
PdfStoreResult<std::filesystem::path> resolve_docs_folder(Connection& db, const std::filesystem::path& default_root);

// "{display name} ({first 8 characters of the id})", both parts made safe;
// the display name is cut (at a character boundary) so the whole fits 255
// bytes.
std::string profile_folder_name(const Profile& profile);

// Creates {root}/Quorvane/{folder name} with every missing parent and
// answers its path.
platform::FileResult<std::filesystem::path> ensure_profile_docs_folder(platform::Files& files,
                                                                      const std::filesystem::path& root,
                                                                      std::string_view folder_name);

// The profile's folder, created when missing. NotFound when no profile has
// the id.
PdfStoreResult<std::filesystem::path> resolve_profile_docs_folder(Connection& db, platform::Files& files,
                                                                  const std::filesystem::path& root,
                                                                  std::string_view profile_id);

// `text` made safe as part of a file name: each of * ? \ | " / : < > and
// every control character (below U+0020 and U+007F..U+009F; also each byte
// that is not valid UTF-8) becomes "-", runs of "-" collapse into one, full
// stops and spaces at the end and spaces at the start are removed; the
// bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069) are removed. May be empty.
std::string sanitise_file_name_part(std::string_view text);

// `text` cut to at most `max_bytes` at a character boundary, then freed of
// the full stops and spaces a cut may leave at its end.
std::string cut_name_part(std::string_view text, std::size_t max_bytes);

// "{number} {party}.pdf" with both parts made safe; one of them alone when
// the other is empty; "Document.pdf" when both are. A stem that is a reserved
// device name (CON, PRN, AUX, NUL, COM1..9, LPT1..9, any case) gets "_". The
// name fits 255 bytes with " (99999)" to spare: the party name is cut first,
// the number only when it alone is too long.
std::string build_pdf_file_name(std::string_view number_text, std::string_view party_name);

// The path as UTF-8 text, each byte sequence that is not valid UTF-8
// replaced by U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

}  // namespace quorvane
