#pragma once
// The files of issued documents, written so that a crash at any instant
// leaves either nothing under a final name or a committed row together with
// its whole file:
//
//   1. before the commit the PDF is written, synced, under a hidden name
//      made from the document's id in the profile folder
//      (".{document id}.pdf.partial"); the name is created empty, its
//      folder synced, while the engine typesets, then the bytes are
//      written into it and synced while the rows are written;
//   2. the row names the final path, chosen free when the row is written;
//   3. after the commit the file is given its final name without replacing
//      anything; a name taken meanwhile gets the next free " (n)", the row
//      being changed to it before the file moves there;
//   4. at start the program finishes the move of every issued document whose
//      file still has its hidden name and removes the hidden files of
//      documents that are not issued (and the temporaries of unfinished
//      reports). Nothing is scanned while issuing.
//
// The caller holds the database lock; every file call goes through the
// `Files` handed in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "pdfstore/error.h"
#include "platform/files.h"

namespace quorvane {

// A committed document's file still under its hidden name.
struct PendingPdfFile {
  std::string document_id;
  std::filesystem::path temporary;
  std::filesystem::path destination;  // as the row names it when the move starts
};

// ".{id}.pdf.partial" when the id holds only ASCII letters, digits, "-" and
// "_" (every id the program makes); ".={hex of the id's bytes}.pdf.partial"
// otherwise, so that no id can reach outside the folder.
std::string pdf_temporary_name(std::string_view document_id);

// The document id a name made by pdf_temporary_name stands for; none for
// any other name.
std::optional<std::string> document_id_of_temporary(std::string_view file_name);

// ".report-{uuid}.partial": a report's temporary in its folder, hidden,
// unique and never taken for a document's, removed at the next start when
// a crash left it.
std::string report_temporary_name();

// The first of "{number} {party}.pdf", "... (2).pdf", ... that no entry in
// `folder` has now. Only a plan: the move never replaces what appears there
// meanwhile. file_exists when every name up to " (99999)" is taken.
platform::FileResult<std::filesystem::path> plan_pdf_file_path(platform::Files& files,
                                                              const std::filesystem::path& folder,
                                                              std::string_view number_text,
                                                              std::string_view party_name);

// Gives the pending file its final name (after the commit): the row's name,
// else the next free " (n)" after it, writing the row's path before each
// new name is tried. A name already holding the same bytes (a move that a
// crash interrupted between link and unlink) is taken as done. Answers the
// final path; on failure the file keeps its hidden name for the next start,
// and `pending.destination` is the name the row holds by then.
PdfStoreResult<std::filesystem::path> move_pdf_into_place(Connection& db, platform::Files& files,
                                                          PendingPdfFile& pending);

// The warning an issue answers when its rows are committed but a file could
// not be given its name: "stored; then: {error}; ...".
std::string pdf_move_warning(std::string_view error);

// What the start-up pass did.
struct PdfRecovery {
  std::uint64_t moved = 0;    // files of issued documents given their names
  std::uint64_t removed = 0;  // temporaries of documents not issued, and of reports
  std::vector<std::string> failures;  // one text per file left as it was
};

// The start-up pass over every folder under {docs_root}/Quorvane: finishes
// the move of each issued document's hidden file, removes the hidden file of
// a document that is not issued (or no longer exists) and a report's
// temporary. A folder or file that cannot be handled is passed over and
// named in `failures`; the next start tries again. Nothing to do when the
// product folder does not exist.
PdfRecovery finish_interrupted_pdf_files(Connection& db, platform::Files& files,
                                         const std::filesystem::path& docs_root);

}  // namespace quorvane
