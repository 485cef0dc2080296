// Number texts and register entries from arbitrary bytes. Beyond "no crash,
// no undefined behaviour", split_number_text must answer a value that reads
// back from the text, and build_register_rows must end (a gap is one row,
// never walked number by number), list each in-range entry once and count
// exactly the rows it made.
//
// Input: lines separated by '\n'. The first line is the range "from|to";
// each further line an entry "type|prefix|number|date|status", status one
// byte ('v' void, anything else issued). A type "*" asks for the register of
// type "a" alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/reports/register.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

void check_split(std::string_view text, std::string_view prefix) {
  const std::optional<ParsedNumber> p = split_number_text(text, prefix);
  if (!p) return;
  check(text.starts_with(p->prefix));
  const std::string_view digits = text.substr(p->prefix.size());
  check(!digits.empty());
  std::uint64_t value = 0;
  for (const char c : digits) {
    check(c >= '0' && c <= '9');
    value = value * 10 + static_cast<std::uint64_t>(c - '0');  // cannot wrap: the split read it
  }
  check(value == p->value);
  check(p->pad == 0 || (digits.size() >= 2 && digits.front() == '0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = split(input, '\n');
  const std::vector<std::string_view> range = split(lines.front(), '|');
  const std::string_view from = range[0];
  const std::string_view to = range.size() > 1 ? range[1] : range[0];
  std::optional<std::string> type_id;
  std::vector<RegisterEntry> entries;
  for (std::size_t i = 1; i < lines.size() && entries.size() < 2000; ++i) {
    const std::vector<std::string_view> f = split(lines[i], '|');
    if (f.size() < 4) continue;
    if (f[0] == "*") {
      type_id = "a";
      continue;
    }
    check_split(f[2], f[1]);
    entries.push_back(RegisterEntry{.type_id = std::string(f[0]),
                                    .type_name = std::string(f[0]),
                                    .resolved_prefix = std::string(f[1]),
                                    .number_text = std::string(f[2]),
                                    .issue_date = std::string(f[3]),
                                    .type_pad = f.size() > 5 ? std::optional<std::uint32_t>(f[5].size() * 1000) : std::nullopt,
                                    .type_order = f[0].empty() ? 0u : static_cast<unsigned char>(f[0][0]),
                                    .status = f.size() > 4 && f[4] == "v" ? Status::void_ : Status::issued});
  }
  const MoneyResult<RegisterData> built = build_register_rows(entries, from, to, type_id);
  if (!built) return 0;
  const RegisterData& d = *built;
  std::uint64_t issued = 0, voided = 0, gaps = 0, documents = 0;
  for (const RegisterRow& r : d.rows) {
    check(r.number.size() <= 65535 + 4096 || r.kind != RowKind::NeverIssued);
    if (r.kind == RowKind::NeverIssued) {
      check(r.count >= 1);
      check(r.run_end.has_value() == (r.count > 1));
      gaps += r.count;
    } else {
      check(r.count == 1);
      ++documents;
    }
    if (r.kind == RowKind::InRange) {
      ++issued;
      if (r.status == RowStatus::void_) ++voided;
    }
  }
  check(issued == d.issued && voided == d.voided && gaps == d.gaps);
  // Each entry is listed at most once in its own section, and once more in
  // each other section whose gap it falls into; so the document rows stay
  // within entries times sections.
  check(documents <= entries.size() * (entries.size() + 1));
  return 0;
}
