/*
 * Turns stored date texts into calendar values, printed forms and day counts, and back again. Both
 * text readers cut the input with split_date and read each piece with read_unsigned_piece;
 * read_iso_date then demands a real calendar day, while format_date_by_style checks ranges only
 * and hands its input back when a check fails. Numbers are written by append_number, which pads
 * them with zeros. Today's text comes from the clock by way of local_date_at, and day_number and
 * date_of_day_number are inverses of each other.
 */
#include "locale/date.h"
#include "locale/day_number.h"

#include <charconv>
#include <limits>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Reads "+"? digit+ with a value at most `max`. Done by hand rather than with
// from_chars so that the accepted forms are exactly these and no others.
std::optional<std::uint64_t> read_unsigned_piece(std::string_view piece, std::uint64_t max) {
  // One plus sign is dropped at most: "+5" reads as 5, "++5" fails on the second sign, and a lone
  // "+" is caught by the empty test that follows.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps the value far below the 64-bit
    // limit, since every maximum we use fits in 32 bits.
    if (value > max) return std::nullopt;
  }
  return value;
}

struct DatePieces {
  std::string_view year, month, day;
};

// Splits at the first two hyphens; the day keeps any further hyphens.
std::optional<DatePieces> split_date(std::string_view text) {
  // A leading hyphen ends the year piece at once, so "-5-03-01" has an empty year and is refused
  // by read_unsigned_piece. In "2024-03-05-1" the day piece is "05-1", refused at its hyphen.
  const auto first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return DatePieces{text.substr(0, first), text.substr(first + 1, second - first - 1),
                    text.substr(second + 1)};
}

// The sign is not counted in `min_digits`: 5 with two digits gives "05", and -5 with four gives
// "-0005".
void append_number(std::string& out, std::int64_t value, int min_digits) {
  char buf[24];
  const bool negative = value < 0;
  // The magnitude of any 32-bit value fits comfortably in 64 bits.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
  (void)ec;  // A 64-bit value always fits the buffer.
  const auto digits = static_cast<int>(end - buf);
  if (negative) out.push_back('-');
  for (int i = digits; i < min_digits; ++i) out.push_back('0');
  out.append(buf, end);
}

}  // namespace

std::string_view date_style_pattern(DateStyle style) {
  switch (style) {
    case DateStyle::ymd: return "YYYY-MM-DD";
    case DateStyle::dmy: return "DD/MM/YYYY";
    case DateStyle::mdy: return "MM/DD/YYYY";
    case DateStyle::d_month_yyyy: return "D Month YYYY";
  }
  return {};
}

std::string_view english_month_name(std::uint32_t month) {
  if (month < 1 || month > 12) return {};
  return kMonthNames[month - 1];
}

std::string format_date_by_style(std::string_view date, DateStyle style) {
  const auto pieces = split_date(date);
  if (!pieces) return std::string(date);
  const auto year = read_unsigned_piece(pieces->year, std::numeric_limits<std::int32_t>::max());
  const auto month = read_unsigned_piece(pieces->month, std::numeric_limits<std::uint32_t>::max());
  const auto day = read_unsigned_piece(pieces->day, std::numeric_limits<std::uint32_t>::max());
  if (!year || !month || !day) return std::string(date);
  // Day and month are not matched here, so 2024-02-30 passes and prints as 30/02/2024 in the dmy
  // style. The month range also guarantees that english_month_name has a name to give below.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::string(date);

  const auto y = static_cast<std::int64_t>(*year);
  const auto m = static_cast<std::int64_t>(*month);
  const auto d = static_cast<std::int64_t>(*day);
  std::string out;
  switch (style) {
    case DateStyle::ymd:
      append_number(out, y, 4);
      out.push_back('-');
      append_number(out, m, 2);
      out.push_back('-');
      append_number(out, d, 2);
      break;
    case DateStyle::dmy:
    case DateStyle::mdy:
      // The two slash styles differ only in which of day and month comes first: 2024-03-05 gives
      // 05/03/2024 for dmy and 03/05/2024 for mdy.
      append_number(out, style == DateStyle::dmy ? d : m, 2);
      out.push_back('/');
      append_number(out, style == DateStyle::dmy ? m : d, 2);
      out.push_back('/');
      append_number(out, y, 4);
      break;
    case DateStyle::d_month_yyyy:
      // A minimum of one digit leaves the day unpadded, as in "5 March 2024".
      append_number(out, d, 1);
      out.push_back(' ');
      out.append(english_month_name(static_cast<std::uint32_t>(m)));
      out.push_back(' ');
      append_number(out, y, 4);
      break;
  }
  return out;
}

bool is_leap_year(std::int32_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return is_leap_year(year) ? 29 : 28;
    default: return 0;
  }
}

std::optional<CalendarDate> read_iso_date(std::string_view text) {
  const auto pieces = split_date(text);
  if (!pieces) return std::nullopt;
  const auto year = read_unsigned_piece(pieces->year, std::numeric_limits<std::int32_t>::max());
  const auto month = read_unsigned_piece(pieces->month, 255);
  const auto day = read_unsigned_piece(pieces->day, 255);
  if (!year || !month || !day) return std::nullopt;
  // The year piece was read with the whole int32 range as its limit, so 10000 gets this far and is
  // refused here.
  if (*year > 9999) return std::nullopt;
  const CalendarDate date{static_cast<std::int32_t>(*year), static_cast<std::uint32_t>(*month),
                          static_cast<std::uint32_t>(*day)};
  if (date.month < 1 || date.month > 12) return std::nullopt;
  // The length depends on the year: 2024-02-29 is accepted and 2023-02-29 is not.
  if (date.day < 1 || date.day > days_in_month(date.year, date.month)) return std::nullopt;
  return date;
}

CalendarDate parse_iso_date(std::string_view text) {
  return read_iso_date(text).value_or(CalendarDate{1970, 1, 1});
}

std::string format_iso_date(const CalendarDate& date) {
  std::string out;
  append_number(out, date.year, 4);
  out.push_back('-');
  append_number(out, date.month, 2);
  out.push_back('-');
  append_number(out, date.day, 2);
  return out;
}

// Uses localtime_r, which fills the caller's own struct, so concurrent calls share no result
// buffer.
CalendarDate local_date_at(std::time_t t) {
  std::tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return CalendarDate{1970, 1, 1};
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets. The sum is made in 64 bits
  // because adding 1900 to a large int could overflow.
  const std::int64_t year = std::int64_t{parts.tm_year} + 1900;
  if (year > std::numeric_limits<std::int32_t>::max()) return CalendarDate{1970, 1, 1};
  return CalendarDate{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(parts.tm_mon + 1),
                      static_cast<std::uint32_t>(parts.tm_mday)};
}

std::string today_iso() { return today_iso_at(std::time(nullptr)); }

std::string today_iso_at(std::time_t t) { return format_iso_date(local_date_at(t)); }

// H. Hinnant's days_from_civil.
std::int64_t day_number(const CalendarDate& d) {
  // The count runs on years that begin in March, so January and February belong to the year before
  // and a leap day falls at the very end of its year.
  const std::int64_t y = std::int64_t{d.year} - (d.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted by 399 first to round down: year
  // -1 gives era -1, and `yoe` stays within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = d.month;
  // Day of the March-based year, from 0: 1 March gives 0, 1 January 306 and 29 February 365. The
  // 153 is the length of five months in a row from March, which spreads the 30 and 31 day months
  // correctly.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years of 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
  // For 2024-03-05, era 5 and `doe` 8770 give 730485 + 8770 - 719468 = 19787.
  return era * 146097 + doe - 719468;
}

// H. Hinnant's civil_from_days.
CalendarDate date_of_day_number(std::int64_t z) {
  // Moves the origin back to 0000-03-01, the start of an era. Day 19787 becomes 739255, which
  // splits into era 5 and `doe` 8770.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: 146096 would otherwise give 146000 / 365 = 400, one year too many, instead of 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // `mp` counts months from March, so 0..9 are March to December and 10 and 11 are January and
  // February, whose calendar year is one higher.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CalendarDate{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                      static_cast<std::uint32_t>(day)};
}

}  // namespace quorvane
