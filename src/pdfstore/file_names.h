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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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

// The one walk over a run of numbered names: offers `take` the path
// `first` (a name of the run, as a row may hold it), then
// "{stem} ({n}){extension}" beside it for each n after `counter` up to
// kMaxFreeNameCounter, until `take` answers something (a path taken, or a
// failure to pass on). `take` answers none when the name it was offered is
// taken, and it alone decides what taken means (an entry there, a name
// planned for another file, a create or move that met one). None when every
// name was taken.
template <class Take>
auto take_free_name(const std::filesystem::path& first, std::string_view stem, int counter,
                    std::string_view extension, Take&& take)
    -> std::invoke_result_t<Take&, const std::filesystem::path&> {
  using Answer = std::invoke_result_t<Take&, const std::filesystem::path&>;
  if (Answer answer = take(first)) return answer;
  const std::filesystem::path folder = first.parent_path();
  for (int n = counter + 1; n <= kMaxFreeNameCounter; ++n) {
    if (Answer answer = take(folder / numbered_file_name(stem, n, extension))) return answer;
  }
  return Answer{};
}

// The same from "{stem}{extension}" in `folder`, the run's first name.
template <class Take>
auto take_free_name(const std::filesystem::path& folder, std::string_view stem, std::string_view extension,
                    Take&& take) -> std::invoke_result_t<Take&, const std::filesystem::path&> {
  return take_free_name(folder / numbered_file_name(stem, 1, extension), stem, 1, extension, take);
}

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
