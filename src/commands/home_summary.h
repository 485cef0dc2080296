#pragma once
// The home screen of a profile, derived in one read-only pass under the
// database mutex: per currency what customers still owe, how much of it is
// overdue and how much was paid this month; the open sales documents,
// soonest due first; the drafts the recurring sweep made; and the days since
// the last data-pack export. Nothing is stored or kept between calls.
//
// Sums are checked: a figure that would leave the 64-bit range fails the
// whole summary with the money error Overflow instead of showing a wrapped
// amount.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "commands/command_dates.h"
#include "db/sqlite.h"
#include "model/command_results.h"
#include "model/document.h"

namespace quorvane {

// The currency rows of a summary, in the order their codes were first met.
// Codes are compared byte for byte; amounts of different codes never mix.
class CurrencyTally {
 public:
  CommandResult<void> add_receivable(std::string_view code, std::int64_t amount);
  CommandResult<void> add_overdue(std::string_view code, std::int64_t amount);
  CommandResult<void> add_paid_this_month(std::string_view code, std::int64_t amount);

  const std::vector<HomeCurrencyRow>& rows() const { return rows_; }
  std::vector<HomeCurrencyRow> take_rows() { return std::move(rows_); }

 private:
  // The row of `code`, appended with zero amounts when there is none.
  HomeCurrencyRow& row(std::string_view code);
  CommandResult<void> add(std::int64_t& to, std::int64_t amount);

  std::vector<HomeCurrencyRow> rows_;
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
// profile is no error: its lists are empty. The first failed read, failed
// derivation or overflowing sum fails the call and nothing is answered.
CommandResult<HomeSummary> home_summary_body(Connection& db, std::string_view profile_id, const CommandDay& day);

// The command (DbLock::Frame): the day is read once the frame holds the
// database mutex.
CommandResult<HomeSummary> home_summary_command(CommandContext& ctx, const std::string& profile_id);

}  // namespace quorvane
