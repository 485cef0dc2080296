/*
 * Turns a batch's rows into a list of findings, empty when nothing is wrong. A fault of the list
 * as a whole is answered alone, before a row is read. Otherwise each member examined first goes
 * through batch_text, so absent and blank count as the same; that is a finding for the name, while
 * dates and the e-mail address are judged only when present.
 */
#include "batch/batch_check.h"

#include <utility>

#include "locale/date.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads two characters unchecked, so the caller must already know both exist and are digits: "07"
// gives 0 * 10 + 7 = 7.
int two_digits(std::string_view t, std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }

bool holds_white_space(std::string_view text) {
  // Steps by whole decoded characters, so that a space of several bytes is recognised; invalid
  // bytes don't count as white space.
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_char(text, i);
    if (c.valid && is_unicode_white_space(c.code_point)) return true;
    i += c.size;
  }
  return false;
}

}  // namespace

std::optional<std::string> batch_text(const std::optional<std::string>& member) {
  if (!member) return std::nullopt;
  const std::string_view t = trim_unicode_space(*member);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool is_valid_iso_date(std::string_view t) {
  // The length goes first: it keeps every fixed index below in range.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_digit(t[i])) return false;
  }
  const int year = two_digits(t, 0) * 100 + two_digits(t, 2);
  const int month = two_digits(t, 5);
  const int day = two_digits(t, 8);
  if (year == 0 || month < 1 || month > 12) return false;
  // The month is known to be 1..12 by here. 2023-02-29 fails, since 29 > 28.
  return day >= 1 && static_cast<std::uint32_t>(day) <= days_in_month(year, static_cast<std::uint32_t>(month));
}

bool is_valid_batch_email(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
  if (holds_white_space(text)) return false;
  const std::string_view domain = text.substr(at + 1);
  // Finding a "." proves the domain isn't empty, which front() and back() require; "a@" stops
  // there.
  return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

std::vector<BatchProblem> check_batch_rows(const std::vector<BatchRow>& rows) {
  // Row 0 stands for the whole list, since rows count from 1.
  if (rows.empty()) return {BatchProblem{.row = 0, .field = std::nullopt, .code = BatchProblemCode::no_rows}};
  if (rows.size() > kMaxBatchRows) {
    return {BatchProblem{.row = 0,
                         .field = std::nullopt,
                         .code = BatchProblemCode::too_many_rows,
                         .value = std::to_string(rows.size())}};
  }
  std::vector<BatchProblem> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BatchRow& row = rows[i];
    const std::uint64_t number = i + 1;
    if (!batch_text(row.party_name)) {
      found.push_back({.row = number, .field = BatchField::party_name, .code = BatchProblemCode::missing_name});
    }
    const std::pair<BatchField, const std::optional<std::string>*> dates[] = {
        {BatchField::issue_date, &row.issue_date},
        {BatchField::due_date, &row.due_date},
        {BatchField::valid_until, &row.valid_until}};
    for (const auto& [field, member] : dates) {
      std::optional<std::string> date = batch_text(*member);
      if (date && !is_valid_iso_date(*date)) {
        found.push_back({.row = number, .field = field, .code = BatchProblemCode::bad_date, .value = std::move(*date)});
      }
    }
    if (std::optional<std::string> email = batch_text(row.party_email); email && !is_valid_batch_email(*email)) {
      found.push_back(
          {.row = number, .field = BatchField::party_email, .code = BatchProblemCode::bad_email, .value = std::move(*email)});
    }
    // Tested once per row, and one row can add five findings: 49 may become 54, cut back to 50.
    if (found.size() >= kMaxBatchProblems) {
      found.resize(kMaxBatchProblems);
      break;
    }
  }
  return found;
}

}  // namespace quorvane
