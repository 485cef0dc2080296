#pragma once
// The home screen of a profile, derived in one read-only pass under the
// database mutex: per currency what customers still owe, how much of it is
// overdue and how much was paid this month; the open sales documents,
// soonest due first; the drafts the recurring sweep made; and the days since
// the last data-pack export. Nothing is stored or kept between calls.
//
// Sums are checked. Amounts taken in are bounded (kMaxAmountMinor), but a
// database written before the bound may still hold amounts whose sum leaves
// the 64-bit range: that currency's row is then marked "overflow" with its
// figures at 0, rather than a wrapped amount or a failed screen, and the
// other currencies are answered as usual.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "commands/command_dates.h"
#include "commands/page_answer.h"
#include "db/sqlite.h"
#include "json/json.h"
#include "model/document.h"

namespace quorvane {

// One currency of the home summary; amounts in minor units of `code`.
struct HomeCurrencyRow {
  std::string code{};
  std::int64_t receivable_minor = 0;
  std::int64_t overdue_minor = 0;
  std::int64_t paid_this_month_minor = 0;
  // Set (true) when a sum of this currency left the 64-bit range; the three
  // amounts are then 0 and mean nothing. Left out of the JSON form when unset.
  std::optional<bool> overflow{};

  bool operator==(const HomeCurrencyRow&) const = default;
};

// The answer of home_summary. last_export_days: or null.
struct HomeSummary {
  std::vector<HomeCurrencyRow> currencies{};
  std::vector<Document> open{};             // documents still waiting to be paid
  std::vector<Document> recurring_ready{};  // drafts made by the recurring sweep
  std::optional<std::int64_t> last_export_days{};

  bool operator==(const HomeSummary&) const = default;
};

template <>
struct json::Record<HomeCurrencyRow> {
  static constexpr std::string_view name = "HomeCurrencyRow";
  static constexpr auto fields = std::make_tuple(
      json::field("code", &HomeCurrencyRow::code),
      json::field("receivable_minor", &HomeCurrencyRow::receivable_minor),
      json::field("overdue_minor", &HomeCurrencyRow::overdue_minor),
      json::field("paid_this_month_minor", &HomeCurrencyRow::paid_this_month_minor),
      json::optional("overflow", &HomeCurrencyRow::overflow));
};

template <>
struct json::Record<HomeSummary> {
  static constexpr std::string_view name = "HomeSummary";
  static constexpr auto fields = std::make_tuple(
      json::field("currencies", &HomeSummary::currencies), json::field("open", &HomeSummary::open),
      json::field("recurring_ready", &HomeSummary::recurring_ready),
      json::optional_null("last_export_days", &HomeSummary::last_export_days));
};

// The currency rows of a summary, in the order their codes were first met.
// Codes are compared byte for byte; amounts of different codes never mix.
// A sum that would leave the 64-bit range marks its row instead of failing;
// a marked row takes no further amounts.
class CurrencyTally {
 public:
  void add_receivable(std::string_view code, std::int64_t amount);
  void add_overdue(std::string_view code, std::int64_t amount);
  void add_paid_this_month(std::string_view code, std::int64_t amount);
  // Marks the row of `code` (appending it when there is none).
  void mark_overflow(std::string_view code);

  const std::vector<HomeCurrencyRow>& rows() const { return rows_; }
  std::vector<HomeCurrencyRow> take_rows() { return std::move(rows_); }

 private:
  // The row of `code`, appended with zero amounts when there is none.
  HomeCurrencyRow& row(std::string_view code);
  void add(std::string_view code, std::int64_t HomeCurrencyRow::*to, std::int64_t amount);

  std::vector<HomeCurrencyRow> rows_;
};

// One open document as the home screen lists it.
struct HomeOpenRow {
  std::string id{};
  std::optional<std::string> number_text{};
  std::string party_name{};
  std::optional<std::string> due_date{};
  std::string currency{};

  bool operator==(const HomeOpenRow&) const = default;
};

template <>
struct json::Record<HomeOpenRow> {
  static constexpr std::string_view name = "HomeOpenRow";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &HomeOpenRow::id), json::optional_null("number_text", &HomeOpenRow::number_text),
      json::field("party_name", &HomeOpenRow::party_name),
      json::optional_null("due_date", &HomeOpenRow::due_date), json::field("currency", &HomeOpenRow::currency));
};

// The open rows of home_overview, one object: "texts", the texts the rows
// share, each once, and "rows", one array per document in list order:
//   [id, number text or null, party name*, due date* or null, currency*]
// where * marks the place of the text in "texts". A profile waiting for
// many payments names a few hundred parties, dates and currencies over and
// over: named once, the answer is a third of the size and reads faster.
struct HomeOpenRows {
  std::vector<HomeOpenRow> rows{};

  bool operator==(const HomeOpenRows&) const = default;
};

template <>
struct json::Codec<HomeOpenRows> {
  static void write(Writer& w, const HomeOpenRows& open);
  // Answers are written only; reading one is refused.
  static JsonResult<HomeOpenRows> from_value(const Value& v, Road road);
};

// The answer of home_overview: the figures of home_summary with the open
// documents as rows of what the home screen shows, so that a profile with
// many open documents sends and decodes none of their lines or layouts.
struct HomeOverview {
  std::vector<HomeCurrencyRow> currencies{};
  HomeOpenRows open{};
  std::vector<Document> recurring_ready{};
  std::optional<std::int64_t> last_export_days{};

  bool operator==(const HomeOverview&) const = default;
};

template <>
struct json::Record<HomeOverview> {
  static constexpr std::string_view name = "HomeOverview";
  static constexpr auto fields = std::make_tuple(
      json::field("currencies", &HomeOverview::currencies), json::field("open", &HomeOverview::open),
      json::field("recurring_ready", &HomeOverview::recurring_ready),
      json::optional_null("last_export_days", &HomeOverview::last_export_days));
};

// The answer of home_open_page: "total", how many rows the whole list
// holds, and "page", the page's rows in the form of home_overview's "open".
// A page is asked for from the row the last one ended on, not by its
// place, so it says no place of its own.
struct HomeOpenPage {
  std::int64_t total = 0;
  HomeOpenRows page{};
};

template <>
struct json::Codec<HomeOpenPage> {
  static void write(Writer& w, const HomeOpenPage& answer);
  static JsonResult<HomeOpenPage> from_value(const Value& v, Road road);
};

// Orders open documents soonest due first, stably: present due dates by
// their bytes (a prefix before the longer text), every dated document before
// every undated one, ties and undated documents in their given order.
void sort_by_due_date(std::vector<Document>& docs);

// Whole days from the stored export date to `today`: 0 on the day of the
// export, negative when the stored date lies after today; nothing when
// there is no stored date or either text is not a "YYYY-MM-DD" date.
std::optional<std::int64_t> days_since_export(const std::optional<std::string>& last_export_at,
                                              std::string_view today);

// The summary of the profile on the day `day`. A profile id that names no
// profile is no error: its lists are empty. The first failed read fails the
// call and nothing is answered; a balance or sum that overflows marks its
// currency (a document whose balance cannot be computed is listed as open).
CommandResult<HomeSummary> home_summary_body(Connection& db, std::string_view profile_id, const CommandDay& day);

// The same figures, lists and failures as home_summary_body, the open
// documents as rows in the same order. With `limit`, only the first `limit`
// of those rows (a screen's first page while the whole list is asked for);
// the figures still count every document, so they are the whole answer's.
CommandResult<HomeOverview> home_overview_body(Connection& db, std::string_view profile_id, const CommandDay& day,
                                               const std::optional<std::uint32_t>& limit = std::nullopt);

// `limit` rows of home_overview's open list from just after the document
// `after` (none: from the start), with how many it holds in all: the rest
// of the list a page at a time, each page read from its key in the list's
// order, so a deep page costs what the first does. A document paid since
// its page was drawn still marks where the next begins. An `after` that
// names no document of the profile (or, while the profile's figures are
// derived, none the list holds) is refused as not found; its other
// failures are those of home_overview_body.
CommandResult<HomeOpenPage> home_open_page_body(Connection& db, std::string_view profile_id, const CommandDay& day,
                                                const std::optional<std::string>& after, std::uint32_t limit);

// The commands (DbLock::Frame): the day is read once the frame holds the
// database mutex. home_overview's `limit` is optional, as in
// home_overview_body.
CommandResult<HomeSummary> home_summary_command(CommandContext& ctx, const std::string& profile_id);
CommandResult<HomeOverview> home_overview_command(CommandContext& ctx, const std::string& profile_id,
                                                  const std::optional<std::uint32_t>& limit);
CommandResult<HomeOpenPage> home_open_page_command(CommandContext& ctx, const std::string& profile_id,
                                                   const std::optional<std::string>& after,
                                                   std::uint32_t limit);

}  // namespace quorvane
