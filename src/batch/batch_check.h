#pragma once
// Checking batch rows before anything is issued: at least one row and at
// most kMaxBatchRows, every row names its recipient, dates are real
// "YYYY-MM-DD" calendar dates, an e-mail address looks like one. The check
// reads nothing stored: it looks at the rows alone. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/batch.h"
#include "model/batch_problem.h"

namespace quorvane {

inline constexpr std::size_t kMaxBatchRows = 500;
inline constexpr std::size_t kMaxBatchProblems = 50;

// The findings, in the order found (by row, then name, dates, e-mail). An
// empty list gives the one finding no_rows, more than kMaxBatchRows rows the
// one finding too_many_rows with the count; otherwise each row from 1 is
// checked, and the walk stops after the row that brings the findings to
// kMaxBatchProblems or more, keeping the first kMaxBatchProblems. Texts are
// trimmed of Unicode white space before they are checked and reported.
std::vector<BatchProblem> check_batch_rows(const std::vector<BatchRow>& rows);

// Exactly "YYYY-MM-DD" in ASCII digits, year not 0000, month 01..12, day
// 01..the month's length (Gregorian leap years).
bool is_valid_iso_date(std::string_view text);

// Exactly one "@" with something before it, no white space anywhere, and a
// domain that holds a "." but neither begins nor ends with one.
bool is_valid_batch_email(std::string_view text);

// The text trimmed of Unicode white space, or none when absent or blank:
// how the batch reads every member of a row.
std::optional<std::string> batch_text(const std::optional<std::string>& member);

}  // namespace quorvane
