#pragma once
// The names of the files this program writes into a profile folder, and how
// they are read back:
//
//   "{stem}.pdf", "{stem} (2).pdf" ... "{stem} (99999).pdf"
//                          an issued document, a report ("{stem}.csv" too)
//   ".{id}.pdf.partial"    a document's file before its move into place
//   ".={hex}.pdf.partial"  the same for an id that is not plain ASCII
//   ".report-{uuid}.partial"  a report being written
//   ".qv-*.part"           what Files::write_atomic names its temporary

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr std::string_view kPdfExtension = ".pdf";
// The room a name keeps for " (99999)", the largest free-name suffix tried.
inline constexpr std::size_t kFreeNameSuffixRoom = 8;
inline constexpr int kMaxFreeNameCounter = 99999;

// "{stem}{extension}" for n = 1, "{stem} ({n}){extension}" for n from 2.
std::string numbered_file_name(std::string_view stem, int n, std::string_view extension = kPdfExtension);

// A name as numbered_file_name reads it back.
struct NumberedName {
  std::string stem;
  int counter = 1;
  bool operator==(const NumberedName&) const = default;
};

// The stem and counter of "{stem} ({n}).pdf" (".pdf" may be missing): n is
// 1 for a name without a counter of 2 or more written without a leading
// zero, the whole name less its extension then being the stem.
NumberedName split_numbered_file_name(std::string_view file_name);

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

// True for the temporaries of a report or of an atomic write, which a crash
// may leave and nothing reads again; never for a document's temporary.
bool removable_temporary(std::string_view name);

}  // namespace quorvane
