/*
 * Turns number texts into ordered series, finds the holes in them, and prints the result as Typst
 * markup. build_register_rows does the first half: it parses each entry's number once, indexes the
 * numbers of all types together, then walks each type's own numbers prefix by prefix and consults
 * that index inside a hole. register_markup does the second half and reads only the finished
 * RegisterData and the profile, so the caller fills in `type_name` between the two calls. Nothing
 * is kept between calls; the row order made by the first half is the order printed by the second.
 */
#include "render/reports/register.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>
#include <utility>

#include "model/address.h"
#include "render/reports/orderings.h"
#include "render/reports/report_markup.h"
#include "render/typst_src/script.h"
#include "render/typst_src/text.h"
#include "util/checked.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

// ASCII only and independent of the locale; bytes above 127 in UTF-8 text are simply no digits,
// with no cast needed as std::isdigit would.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits (one or more, nothing else) as an unsigned 64-bit value, none
// when they do not fit.
std::optional<std::uint64_t> read_digits(std::string_view digits) {
  // from_chars takes no sign or leading blank for an unsigned value, and an empty range is an
  // error, so an empty text gives none. The check of `end` refuses digits followed by anything
  // else.
  std::uint64_t value = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, ec] = std::from_chars(digits.data(), last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// "0012" gives 4, "12" gives 0 and a lone "0" gives 0, since neither of these shows padding. A run
// of zeros can be of any length and still fit 64 bits, so the length is clamped before the
// narrowing cast.
std::uint32_t pad_of(std::string_view digits) {
  if (digits.size() < 2 || digits.front() != '0') return 0;
  return static_cast<std::uint32_t>(std::min<std::size_t>(digits.size(), UINT32_MAX));
}

// Inclusive at both ends, and false for every date when `from` lies after `to`. Byte order is date
// order only for dates written largest unit first at fixed width.
bool within(std::string_view date, std::string_view from, std::string_view to) {
  return !bytes_less(date, from) && !bytes_less(to, date);
}

// The pad is a minimum width, never a cut: 7 at pad 4 gives "0007", 12345 at pad 4 stays "12345".
std::string padded_number(std::string_view prefix, std::uint64_t value, std::uint32_t pad) {
  const std::string digits = std::to_string(value);
  std::string out(prefix);
  if (digits.size() < pad) out.append(pad - digits.size(), '0');
  out += digits;
  return out;
}

// Keys of the number map: prefix bytewise, then value.
struct NumberKeyLess {
  using Key = std::pair<std::string_view, std::uint64_t>;
  // Prefix first, so that all numbers of one prefix are neighbours in ascending order. The gap
  // scan in build_register_rows relies on this: it starts at a lower bound and stops at the first
  // other prefix.
  bool operator()(const Key& a, const Key& b) const {
    if (a.first != b.first) return bytes_less(a.first, b.first);
    return a.second < b.second;
  }
};

struct PrefixLess {
  bool operator()(std::string_view a, std::string_view b) const { return bytes_less(a, b); }
};

// The switch has no default, so a compiler can warn when a RowStatus is added without a label; the
// return after it covers `not_issued`.
std::string_view status_label(RowStatus s) {
  switch (s) {
    case RowStatus::draft:
      return "Draft";
    case RowStatus::issued:
      return "Issued";
    case RowStatus::sent:
      return "Sent";
    case RowStatus::void_:
      return "Void";
    case RowStatus::not_issued:
      break;
  }
  return "Not issued";
}

// Absent and made of blanks only count the same, so a note gets no sentence with an empty end.
bool not_blank(const std::optional<std::string>& s) { return s && !trim_unicode_space(*s).empty(); }

}  // namespace

RowStatus row_status_of(Status s) {
  switch (s) {
    case Status::draft:
      return RowStatus::draft;
    case Status::issued:
      return RowStatus::issued;
    case Status::sent:
      return RowStatus::sent;
    case Status::void_:
      break;
  }
  return RowStatus::void_;
}

// The known prefix is tried first because it may itself end in a digit: "A2007" with prefix "A2"
// is value 7, pad 3, while the trailing run alone would read prefix "A", value 2007. A text that
// does not carry the prefix, such as "X-15", falls through to the trailing run and becomes prefix
// "X-", value 15, pad 0.
std::optional<ParsedNumber> split_number_text(std::string_view text, std::string_view prefix) {
  if (!prefix.empty() && text.size() > prefix.size() && text.starts_with(prefix)) {
    const std::string_view digits = text.substr(prefix.size());
    if (std::all_of(digits.begin(), digits.end(), is_digit)) {
      if (const std::optional<std::uint64_t> value = read_digits(digits)) {
        return ParsedNumber{.prefix = std::string(prefix), .value = *value, .pad = pad_of(digits)};
      }
    }
  }
  std::size_t start = text.size();
  while (start > 0 && is_digit(text[start - 1])) --start;
  if (start == text.size()) return std::nullopt;
  const std::string_view digits = text.substr(start);
  const std::optional<std::uint64_t> value = read_digits(digits);
  if (!value) return std::nullopt;
  return ParsedNumber{.prefix = std::string(text.substr(0, start)), .value = *value, .pad = pad_of(digits)};
}

// `run_end` and `used_by` stay unset. The section is the entry's own type, which
// build_register_rows replaces for a SharedPrefix row.
RegisterRow make_register_row(const RegisterEntry& entry, RowKind kind) {
  RegisterRow row{.section = entry.type_name,
                  .number = entry.number_text,
                  .issue_date = entry.issue_date,
                  .recipient = entry.recipient,
                  .valid_until = entry.valid_until,
                  .signer = entry.signer,
                  .count = 1,
                  .kind = kind,
                  .status = row_status_of(entry.status)};
  if (entry.status == Status::void_) row.void_reason = entry.void_reason;
  return row;
}

// The count is inclusive: 4 to 6 gives 3. It cannot wrap for the caller here, whose `first` is at
// least 1 because it follows an existing number. A run of one number has no `run_end`.
void format_series_number(const SeriesGap& gap, std::vector<RegisterRow>& rows, std::uint64_t first,
                          std::uint64_t last) {
  RegisterRow row{.section = std::string(gap.type_name),
                  .number = padded_number(gap.prefix, first, gap.pad),
                  .count = last - first + 1,
                  .kind = RowKind::NeverIssued,
                  .status = RowStatus::not_issued};
  if (last > first) row.run_end = padded_number(gap.prefix, last, gap.pad);
  rows.push_back(std::move(row));
}

MoneyResult<RegisterData> build_register_rows(std::span<const RegisterEntry> entries, std::string_view from,
                                              std::string_view to, const std::optional<std::string>& type_id) {
  // Every entry's number, and which entries of any type carry each one.
  std::vector<std::optional<ParsedNumber>> parsed(entries.size());
  // The keys view the prefixes held in `parsed`, so that vector must not be resized, nor its
  // elements changed, while this map or `by_prefix` is in use.
  std::map<NumberKeyLess::Key, std::vector<std::size_t>, NumberKeyLess> carriers;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    parsed[i] = split_number_text(entries[i].number_text, entries[i].resolved_prefix);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (parsed[i]) carriers[{parsed[i]->prefix, parsed[i]->value}].push_back(i);
  }

  // The sections: each type with an entry (or only the chosen one), and its
  // entries in document order.
  std::vector<RegisterSeries> series;
  std::map<std::string_view, std::vector<std::size_t>> entries_of_type;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RegisterEntry& e = entries[i];
    // The chosen type narrows only the sections. `carriers` above holds the entries of all types,
    // so a number used by another type is not reported as never issued even in a register of one
    // type.
    if (type_id && e.type_id != *type_id) continue;
    auto [it, added] = entries_of_type.try_emplace(e.type_id);
    // A type enters `series` once, with the name and order of its first entry.
    if (added) series.push_back({.type_id = e.type_id, .type_order = e.type_order, .type_name = e.type_name});
    it->second.push_back(i);
  }
  sort_register_series(series);

  RegisterData data{.from = std::string(from), .to = std::string(to)};
  std::vector<RegisterRow>& rows = data.rows;
  rows.reserve(entries.size());
  for (const RegisterSeries& s : series) {
    const std::vector<std::size_t>& mine = entries_of_type[s.type_id];
    std::map<std::string_view, std::map<std::uint64_t, std::vector<std::size_t>>, PrefixLess> by_prefix;
    std::vector<std::size_t> unparsed;
    for (const std::size_t i : mine) {
      if (parsed[i]) {
        by_prefix[parsed[i]->prefix][parsed[i]->value].push_back(i);
      } else {
        unparsed.push_back(i);
      }
    }
    // Each prefix is a series of its own, so no gap is reported between the last number under one
    // prefix and the first under another.
    for (const auto& [prefix, values] : by_prefix) {
      std::optional<std::uint64_t> first;
      std::uint64_t last = 0;
      // Finds the lowest and highest number dated in the range. Where several entries carry one
      // number, a single one in the range is enough. A prefix with none in the range adds no rows.
      for (const auto& [v, list] : values) {
        if (std::any_of(list.begin(), list.end(), [&](std::size_t i) { return within(entries[i].issue_date, from, to); })) {
          if (!first) first = v;
          last = v;
        }
      }
      if (!first) continue;
      std::optional<std::uint64_t> prev;
      // Numbers below `first` get no row, but the nearest one is remembered, so the hole just
      // before the range is listed too. With 3 dated before the range and 7 and 9 in it, the rows
      // are 4 to 6, 7, 8 and 9.
      for (const auto& [v, list] : values) {
        if (v > last) break;
        if (v < *first) {
          prev = v;
          continue;
        }
        // Values are distinct and ascending, so prev < v and prev + 1 cannot wrap.
        if (prev && v > *prev + 1) {
          // The width follows the number that closes the gap: its type's pad, or the widest zero
          // padding its texts show if that is more.
          std::uint32_t pad = entries[list.front()].type_pad.value_or(0);
          for (const std::size_t i : list) pad = std::max(pad, parsed[i]->pad);
          const SeriesGap gap{.type_name = s.type_name, .prefix = prefix, .pad = std::min(pad, kMaxRegisterPad)};
          std::uint64_t cursor = *prev + 1;
          // This type has no number strictly between `prev` and `v`, so whatever is found here
          // belongs to another type. `cursor` is the first number not yet accounted for. With prev
          // 3, v 9 and another type holding 5, the rows are 4, then 5 as SharedPrefix, then 6 to
          // 8. When the carrier is v - 1, `cursor` reaches v and no run is left over.
          for (auto it = carriers.lower_bound({prefix, cursor});
               it != carriers.end() && it->first.first == prefix && it->first.second < v; ++it) {
            const std::uint64_t u = it->first.second;
            if (u > cursor) format_series_number(gap, rows, cursor, u - 1);
            for (const std::size_t i : it->second) {
              RegisterRow row = make_register_row(entries[i], RowKind::SharedPrefix);
              row.section = s.type_name;
              row.used_by = entries[i].type_name;
              rows.push_back(std::move(row));
            }
            cursor = u + 1;
          }
          if (cursor < v) format_series_number(gap, rows, cursor, v - 1);
        }
        for (const std::size_t i : list) {
          rows.push_back(make_register_row(
              entries[i], within(entries[i].issue_date, from, to) ? RowKind::InRange : RowKind::DatedOutside));
        }
        prev = v;
      }
    }
    // Entries without a readable number have no place in a series, so they take no part in the gap
    // search and follow the numbered rows of their section.
    std::vector<std::size_t> kept = filter_register_by_range(unparsed, entries, from, to);
    sort_register_rows(kept, entries);
    for (const std::size_t i : kept) rows.push_back(make_register_row(entries[i], RowKind::InRange));
  }

  // DatedOutside and SharedPrefix rows enter none of the counts. A single run fits 64 bits, but
  // the runs of several series together may not, hence the checked sum.
  for (const RegisterRow& row : rows) {
    if (row.kind == RowKind::InRange) {
      ++data.issued;
      if (row.status == RowStatus::void_) ++data.voided;
    } else if (row.kind == RowKind::NeverIssued) {
      if (add_overflows(data.gaps, row.count, data.gaps)) return unexpected(MoneyError::overflow());
    }
  }
  return data;
}

RowText describe_register_row(const RegisterRow& row) {
  RowText out{.label = std::string(status_label(row.status)), .base_note = {}};
  switch (row.kind) {
    case RowKind::InRange:
      // A void document without a reason keeps an empty base note; its label already says "Void".
      if (row.status == RowStatus::void_ && row.void_reason) out.base_note = "Reason: " + *row.void_reason;
      break;
    case RowKind::DatedOutside:
      out.base_note = "Dated outside this range.";
      break;
    case RowKind::NeverIssued:
      out.base_note = row.count == 1 ? std::string("Never issued: no document carries this number.")
                                     : "Never issued: no document carries these " + std::to_string(row.count) +
                                           " numbers.";
      break;
    case RowKind::SharedPrefix:
      out.base_note = "Used by " + row.used_by.value_or("") + ", which shares this prefix.";
      break;
  }
  return out;
}

std::string append_note_sentence(std::string_view note, std::string_view sentence) {
  if (note.empty()) return std::string(sentence);
  std::string out(note);
  // A void reason is free text and may lack its full stop: "Reason: Wrong date" and "Signed by X"
  // become "Reason: Wrong date. Signed by X". `back` is valid here as the empty note has returned
  // above.
  out += note.back() == '.' ? " " : ". ";
  out += sentence;
  return out;
}

std::string register_row_note(const RegisterRow& row, DateStyle style) {
  std::string note = describe_register_row(row).base_note;
  if (not_blank(row.valid_until)) {
    note = append_note_sentence(
        note, "Valid until " + format_date_by_style(trim_unicode_space(*row.valid_until), style));
  }
  if (not_blank(row.signer)) {
    note = append_note_sentence(note, "Signed by " + std::string(trim_unicode_space(*row.signer)));
  }
  return note;
}

std::vector<std::string> register_issuer_lines(const Profile& profile) {
  const auto joined = [](std::initializer_list<std::optional<std::string>> parts, std::string_view sep) {
    const std::vector<std::optional<std::string>> list(parts);
    const std::vector<std::string> kept = collect_nonempty_trimmed_texts(list);
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i) out += sep;
      out += kept[i];
    }
    return out;
  };
  // The address as the documents print it, one of its lines a row.
  std::vector<std::string> lines;
  if (const std::optional<std::string> address = join_address(profile.address)) {
    // Splits at each line feed. For the last line `end` is npos, and substr cuts the oversized
    // count at the end of the text. An address ending in a line feed gives an empty last line,
    // which is erased below.
    for (std::size_t from = 0;;) {
      const std::size_t end = address->find('\n', from);
      lines.push_back(address->substr(from, end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
  lines.push_back(joined({profile.phone, profile.email, profile.website}, "  |  "));
  // A label without a tax id prints nothing; a tax id without a label gets "Tax ID".
  const std::string_view tax_id = profile.tax_id ? trim_unicode_space(*profile.tax_id) : std::string_view();
  if (!tax_id.empty()) {
    std::string_view label = profile.tax_id_label ? trim_unicode_space(*profile.tax_id_label) : std::string_view();
    if (label.empty()) label = "Tax ID";
    lines.push_back(std::string(label) + ": " + std::string(tax_id));
  }
  std::erase_if(lines, [](const std::string& l) { return l.empty(); });
  return lines;
}

std::string register_markup(const Profile& profile, const RegisterData& data,
                            const std::optional<std::string>& logo_path) {
  std::string out;
  append_document_head(out, "Register " + data.from + " to " + data.to);
  const std::vector<std::string> issuer_lines = register_issuer_lines(profile);
  // The same holds_address test picks the lines passed to append_text_with_addresses below, so the
  // two places must stay in step.
  if (std::any_of(issuer_lines.begin(), issuer_lines.end(), [](const std::string& l) { return holds_address(l); })) {
    out += kLongRunFunctions;
  }
  out += "#set page(paper: \"";
  out += report_paper_name(profile.paper_size);
  // The text edges at ascender and descender already put room above and below the letters, so the
  // small leading is enough. The footer shows the page and the page total, such as "2 / 5".
  out +=
      "\", margin: (x: 40pt, top: 40pt, bottom: 48pt), footer: context align(center, text(size: 8pt, "
      "counter(page).display(\"1 / 1\", both: true))))\n"
      "#set text(top-edge: \"ascender\", bottom-edge: \"descender\", font: (\"Noto Sans\", \"Noto Sans Arabic\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), "
      "size: 10pt)\n"
      "#set par(leading: 0.15em)\n";

  const std::string name = escape_report_string(profile.display_name);
  // An Arabic name or address line reads right to left.
  const auto own_dir = [](std::string_view text) {
    return first_strong_direction(text) == Dir::rtl ? std::string_view("dir: rtl, ") : "";
  };
  // The stack opened here is closed after the loop over the issuer lines, which is why each line
  // begins with its own comma. An empty own_dir leaves a trailing comma or none at all, and Typst
  // accepts both.
  out += "#grid(columns: (1fr, auto), column-gutter: 12pt, align: (left + top, right + top), "
         "stack(dir: ttb, spacing: 4pt, text(size: 16pt, weight: \"bold\", ";
  out += own_dir(profile.display_name);
  out += '"';
  out += name;
  out += "\")";
  // An e-mail or web address in the header breaks, where it must, only at
  // its own marks, and never after a hyphen or a dot the engine would take.
  for (const std::string& line : issuer_lines) {
    if (holds_address(line)) {
      // `layout` hands over the size of the space around the text, so "size.width" in the markup
      // is the width the line may fill.
      out += ", layout(size => text(size: 9pt, ";
      out += own_dir(line);
      out += ")[";
      append_text_with_addresses(out, line, "size.width");
      out += "])";
      continue;
    }
    out += ", text(size: 9pt, ";
    out += own_dir(line);
    out += '"';
    out += escape_report_string(line);
    out += "\")";
  }
  out += "), ";
  if (logo_path) {
    out += "box(width: 120pt, height: 54pt, image(\"" + escape_report_string(*logo_path) +
           "\", width: 100%, height: 100%, fit: \"contain\", alt: \"Logo of " + name + "\"))";
  } else {
    // An empty cell keeps the grid at two cells when there is no logo.
    out += "[]";
  }
  out += ")\n";
  out += "#v(6pt)\n#line(length: 100%, stroke: 0.5pt + luma(150))\n#v(8pt)\n";
  append_title(out, 13, "Register of issued numbers");
  out += "#v(2pt)\n";
  append_text_line(out, format_date_by_style(data.from, profile.date_style) + " to " +
                            format_date_by_style(data.to, profile.date_style) + "  |  " +
                            data.type_name.value_or("All document types"));
  out += "#v(2pt)\n";
  // Void numbers are part of the issued count, not added to it: 12 issued and 2 void means 12
  // numbers in all. "number" is used for exactly 1, so zero reads "0 numbers".
  append_text_line(out, std::to_string(data.issued) + (data.issued == 1 ? " number" : " numbers") + " issued, " +
                            std::to_string(data.voided) + " void, " + std::to_string(data.gaps) + " not issued" +
                            (data.gaps > 0 ? " (listed below)" : ""));
  out += "#v(10pt)\n";
  // Gap, outside and shared rows arise only around a number dated in the range, so no rows at all
  // means nothing was issued in it.
  if (data.rows.empty()) {
    append_text_line(out, "No numbers were issued in this range.");
    return out;
  }
  // A row stands whole on one page: a reader checking numbers never finds
  // one cut in two.
  out += "#set text(size: 8.5pt)\n#set table.cell(breakable: false)\n#table(\n  columns: (auto, auto, auto, 1fr, auto, 1.3fr),\n"
         "  align: left, inset: 4pt, stroke: 0.5pt + luma(190),\n  table.header(";
  // These six titles, the six column widths above and the `cells` array below share one order; a
  // new column has to be added to all three. Typst repeats a table header on each page the table
  // reaches.
  for (const std::string_view h : {"Number", "Issue date", "Type", "Recipient", "Status", "Note"}) {
    out += "[#strong[#\"";
    out += h;
    out += "\"]], ";
  }
  out += "),\n  ";
  for (const RegisterRow& row : data.rows) {
    // Only never-issued runs are set in italics, to stand apart from real documents. The closing
    // brackets below must match the opening ones chosen by this flag.
    const bool italic = row.kind == RowKind::NeverIssued;
    const std::string cells[] = {
        row.run_end ? row.number + " to " + *row.run_end : row.number,
        row.issue_date ? format_date_by_style(*row.issue_date, profile.date_style) : std::string(),
        row.section,
        row.recipient.value_or(""),
        describe_register_row(row).label,
        register_row_note(row, profile.date_style),
    };
    for (const std::string& cell : cells) {
      out += italic ? "[#emph[" : "[";
      append_report_text(out, cell);
      out += italic ? "]], " : "], ";
    }
    out += "\n  ";
  }
  out += ")\n";
  return out;
}

}  // namespace quorvane
