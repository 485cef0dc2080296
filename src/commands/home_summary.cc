#include "commands/home_summary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "commands/balance.h"
#include "commands/command_dates.h"
#include "commands/shared_text_rows.h"
#include "db/document_briefs.h"
#include "db/documents.h"
#include "db/payments.h"
#include "db/settings.h"
#include "money/money.h"

namespace quorvane {

HomeCurrencyRow& CurrencyTally::row(std::string_view code) {
  for (auto& r : rows_) {
    if (r.code == code) return r;
  }
  rows_.push_back(HomeCurrencyRow{.code = std::string(code)});
  return rows_.back();
}

void CurrencyTally::mark_overflow(std::string_view code) {
  HomeCurrencyRow& r = row(code);
  r = HomeCurrencyRow{.code = std::move(r.code), .overflow = true};
}

void CurrencyTally::add(std::string_view code, std::int64_t HomeCurrencyRow::*to, std::int64_t amount) {
  HomeCurrencyRow& r = row(code);
  if (r.overflow) return;
  if (auto sum = checked_add(r.*to, amount)) {
    r.*to = *sum;
  } else {
    mark_overflow(code);
  }
}

void CurrencyTally::add_receivable(std::string_view code, std::int64_t amount) {
  add(code, &HomeCurrencyRow::receivable_minor, amount);
}

void CurrencyTally::add_overdue(std::string_view code, std::int64_t amount) {
  add(code, &HomeCurrencyRow::overdue_minor, amount);
}

void CurrencyTally::add_paid_this_month(std::string_view code, std::int64_t amount) {
  add(code, &HomeCurrencyRow::paid_this_month_minor, amount);
}

namespace {

template <class D>
void sort_soonest_due_first(std::vector<D>& docs) {
  std::stable_sort(docs.begin(), docs.end(), [](const D& a, const D& b) {
    if (!a.due_date) return false;
    if (!b.due_date) return true;
    return *a.due_date < *b.due_date;
  });
}

void sort_by_due_date(std::vector<DocumentBrief>& docs) { sort_soonest_due_first(docs); }

}  // namespace

void sort_by_due_date(std::vector<Document>& docs) { sort_soonest_due_first(docs); }

std::optional<std::int64_t> days_since_export(const std::optional<std::string>& last_export_at,
                                              std::string_view today) {
  if (!last_export_at) return std::nullopt;
  return days_between(*last_export_at, today);
}

namespace {

// The summary with its open documents as briefs, soonest due first.
struct HomeFigures {
  std::vector<HomeCurrencyRow> currencies;
  std::vector<DocumentBrief> open;
  std::vector<Document> recurring_ready;
  std::optional<std::int64_t> last_export_days;
};

CommandResult<HomeFigures> home_figures(Connection& db, std::string_view profile_id, const CommandDay& day) {
  CurrencyTally tally;
  HomeFigures summary;
  // The few columns the figures need, of the issued and sent documents only,
  // and every document's payments and credit notes in one read for the
  // whole profile.
  QV_ASSIGN_OR_RETURN(std::vector<DocumentBrief> docs,
                      select_document_briefs(db, BriefScope{.profile_id = profile_id, .issued_or_sent_only = true}));
  QV_ASSIGN_OR_RETURN(const auto additions, select_balance_additions(db, profile_id, std::nullopt));
  for (DocumentBrief& doc : docs) {
    if (doc.status != Status::issued && doc.status != Status::sent) continue;
    if (doc.purpose == Purpose::sales) {
      auto balance = document_balance_of(doc, balance_amounts_of(doc, additions), day.date);
      if (!balance) {
        // Only an overflow fails here: what is owed in this currency is
        // unknown, and the document is shown as open.
        tally.mark_overflow(doc.currency);
        summary.open.push_back(std::move(doc));
        continue;
      }
      const DocumentBalance& derived = *balance;
      // Paid documents count too: settled beyond their gross, their balance
      // is negative and lowers what is owed.
      tally.add_receivable(doc.currency, derived.balance_minor);
      if (derived.derived_status == DerivedStatus::overdue) {
        tally.add_overdue(doc.currency, derived.balance_minor);
      }
      if (derived.derived_status != DerivedStatus::paid) summary.open.push_back(std::move(doc));
    } else if (doc.purpose == Purpose::credit && !doc.original_doc_id) {
      // A credit note linked to the document it corrects already lowers that
      // document's balance; only an unlinked one lowers the total owed.
      if (doc.totals) {
        if (auto negated = checked_sub(0, doc.totals->gross)) {
          tally.add_receivable(doc.currency, *negated);
        } else {
          tally.mark_overflow(doc.currency);
        }
      }
    }
  }
  QV_ASSIGN_OR_RETURN(const auto paid, sum_payments_by_currency(db, profile_id, day.month));
  for (const CurrencySum& s : paid) {
    if (s.overflow) {
      tally.mark_overflow(s.currency);
    } else {
      tally.add_paid_this_month(s.currency, s.amount);
    }
  }
  sort_by_due_date(summary.open);
  QV_ASSIGN_OR_RETURN(summary.recurring_ready, select_recurring_drafts(db, profile_id));
  QV_ASSIGN_OR_RETURN(const auto last_export_at, get_setting(db, setting_keys::kLastExportAt));
  summary.last_export_days = days_since_export(last_export_at, day.date);
  summary.currencies = tally.take_rows();
  return summary;
}

}  // namespace

CommandResult<HomeSummary> home_summary_body(Connection& db, std::string_view profile_id, const CommandDay& day) {
  QV_ASSIGN_OR_RETURN(HomeFigures figures, home_figures(db, profile_id, day));
  // Whole documents only for the open ones the answer lists, in one read.
  std::vector<std::string> open_ids;
  open_ids.reserve(figures.open.size());
  for (const DocumentBrief& doc : figures.open) open_ids.push_back(doc.id);
  HomeSummary summary{.currencies = std::move(figures.currencies),
                      .recurring_ready = std::move(figures.recurring_ready),
                      .last_export_days = figures.last_export_days};
  QV_ASSIGN_OR_RETURN(summary.open, select_documents_by_ids(db, open_ids));
  return summary;
}

CommandResult<HomeOverview> home_overview_body(Connection& db, std::string_view profile_id, const CommandDay& day,
                                               const std::optional<std::uint32_t>& limit) {
  QV_ASSIGN_OR_RETURN(HomeFigures figures, home_figures(db, profile_id, day));
  // A first page is the head of the whole list: the figures need every
  // document anyway, and only the answer's size and its reading are saved.
  if (limit && figures.open.size() > *limit) {
    figures.open.erase(figures.open.begin() + static_cast<std::ptrdiff_t>(*limit), figures.open.end());
  }
  HomeOverview overview{.currencies = std::move(figures.currencies),
                        .recurring_ready = std::move(figures.recurring_ready),
                        .last_export_days = figures.last_export_days};
  overview.open.rows.reserve(figures.open.size());
  for (DocumentBrief& doc : figures.open) {
    overview.open.rows.push_back(HomeOpenRow{.id = std::move(doc.id),
                                        .number_text = std::move(doc.number_text),
                                        .party_name = std::move(doc.party_name),
                                        .due_date = std::move(doc.due_date),
                                        .currency = std::move(doc.currency)});
  }
  return overview;
}

void json::Codec<HomeOpenRows>::write(Writer& w, const HomeOpenRows& open) {
  SharedTextRows shared;
  Writer& r = shared.rows();
  r.begin_array();
  for (const HomeOpenRow& row : open.rows) {
    r.begin_array();
    r.string(row.id);
    if (row.number_text) {
      r.string(*row.number_text);
    } else {
      r.null();
    }
    r.int64(shared.place(row.party_name));
    shared.place_or_null(row.due_date);
    r.int64(shared.place(row.currency));
    r.end_array();
  }
  r.end_array();
  shared.finish(w);
}

json::JsonResult<HomeOpenRows> json::Codec<HomeOpenRows>::from_value(const Value&, Road) {
  return unexpected(JsonError{"a home overview's open rows are not read back"});
}

CommandResult<HomeSummary> home_summary_command(CommandContext& ctx, const std::string& profile_id) {
  return home_summary_body(ctx.db(), profile_id, command_day(ctx.clock()));
}

CommandResult<HomeOverview> home_overview_command(CommandContext& ctx, const std::string& profile_id,
                                                  const std::optional<std::uint32_t>& limit) {
  return home_overview_body(ctx.db(), profile_id, command_day(ctx.clock()), limit);
}

}  // namespace quorvane
