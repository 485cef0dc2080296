#pragma once
// The register of issued numbers: for each document type, its number series
// in ascending order with every number issued in a date range, every run of
// numbers no document carries between them, the series' documents dated
// outside the range that lie between, and other types' documents that share
// the prefix inside a gap; then the markup of its PDF. Pure; any thread.
//
// Numbers compare as unsigned 64-bit values. The series and the number map
// of all entries are ordered maps, so a gap is found between two
// neighbouring keys and only the keys inside it are visited: a run of
// missing numbers is one row, and the work grows with the entries, never
// with the width of a gap.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "locale/date.h"
#include "model/profile.h"
#include "money/money.h"
#include "render/reports/records.h"

namespace quorvane {

// The widest zero padding written for a never-issued number: number
// allocation refuses wider pads, so a wider one only comes from a foreign
// number text and is capped.
inline constexpr std::uint32_t kMaxRegisterPad = 65535;

// The number in `text` for the type prefix `prefix`: the digits after the
// prefix when all that follows it is ASCII digits and fits 64 bits; else the
// trailing digit run with everything before it as the prefix; none when the
// text ends in no digit or its trailing run does not fit 64 bits. `pad` is
// the run's length when it has two or more digits and begins with "0".
std::optional<ParsedNumber> split_number_text(std::string_view text, std::string_view prefix);

// The row of one document: copied from the entry, count 1, the void reason
// only when the document is void.
RegisterRow make_register_row(const RegisterEntry& entry, RowKind kind);

// The series a gap belongs to.
struct SeriesGap {
  std::string_view type_name;
  std::string_view prefix;
  std::uint32_t pad = 0;  // at most kMaxRegisterPad
};

// Appends the NeverIssued row for the numbers `first` to `last` (first <=
// last): the prefix and the value zero-padded to the gap's width.
void format_series_number(const SeriesGap& gap, std::vector<RegisterRow>& rows, std::uint64_t first,
                          std::uint64_t last);

// The register of `entries` (in document order) for the range [from, to]
// (texts compared bytewise), all types or only `type_id`'s section; counts
// made. The only failure: a gap count beyond 64 bits, the money error
// Overflow. `type_name` is left for the caller.
MoneyResult<RegisterData> build_register_rows(std::span<const RegisterEntry> entries, std::string_view from,
                                              std::string_view to, const std::optional<std::string>& type_id);

struct RowText {
  std::string label;      // "Issued", "Not issued", ...
  std::string base_note;  // the kind's own note, before the added sentences
};
RowText describe_register_row(const RegisterRow& row);

// `sentence` after `note`: alone when the note is empty, after a blank when
// it ends in ".", else after ". ".
std::string append_note_sentence(std::string_view note, std::string_view sentence);

// The printed note: the base note, then "Valid until {date}" and "Signed by
// {signer}" when present and not blank, the date in `style`.
std::string register_row_note(const RegisterRow& row, DateStyle style);

// The issuer's lines under its name: address lines, town line, country,
// contacts, tax id; blank parts and empty lines left out.
std::vector<std::string> register_issuer_lines(const Profile& profile);

// The whole markup of the register's PDF. `logo_path` is the world path of
// the profile's logo, none without one.
std::string register_markup(const Profile& profile, const RegisterData& data,
                            const std::optional<std::string>& logo_path);

}  // namespace quorvane
