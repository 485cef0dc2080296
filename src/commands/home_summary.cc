/*
 * Works out a profile's money figures per currency and its list of open sales documents, then
 * answers them whole, as rows cut to a limit, or one page at a time. home_figures does the shared
 * work: depending on whether the profile has unkept balances, it derives them from the documents
 * or reads the kept figures, then adds the month's payments, the recurring drafts and the age of
 * the last export. Both roads fill the same CurrencyTally and list of briefs, so its two callers
 * need not know which was taken. The page body makes the same choice itself but answers no
 * figures.
 */
#include "commands/home_summary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "commands/balance.h"
#include "commands/command_dates.h"
#include "commands/shared_text_rows.h"
#include "db/document_briefs.h"
#include "db/documents.h"
#include "db/home_figures.h"
#include "db/payments.h"
#include "db/settings.h"
#include "money/money.h"

namespace quorvane {

// A linear search, so rows stay in the order their codes were first met.
HomeCurrencyRow& CurrencyTally::row(std::string_view code) {
  for (auto& r : rows_) {
    if (r.code == code) return r;
  }
  // Appending may move the rows in memory, so a reference returned earlier must not be used after
  // a call that can append.
  rows_.push_back(HomeCurrencyRow{.code = std::string(code)});
  return rows_.back();
}

void CurrencyTally::mark_overflow(std::string_view code) {
  HomeCurrencyRow& r = row(code);
  // The new row takes the code out of the old one before it replaces it; the amounts not named
  // here fall back to 0. Marking a row twice leaves it the same.
  r = HomeCurrencyRow{.code = std::move(r.code), .overflow = true};
}

// `to` picks which of the three amounts is raised, so they share one overflow rule. With
// 9223372036854775807 already in receivable_minor, adding 1 yields no sum, and the whole row is
// marked, its overdue and paid amounts included.
void CurrencyTally::add(std::string_view code, std::int64_t HomeCurrencyRow::*to, std::int64_t amount) {
  HomeCurrencyRow& r = row(code);
  // Without this return, amounts that come after the overflow would build up from 0 and show a
  // partial sum beside the mark.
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
  // Testing `a` first makes two undated documents compare as equal, which the sort's strict
  // ordering needs. Due dates 2024-03-05, none, 2024-02-10 come out as 2024-02-10, 2024-03-05,
  // none.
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

// The summary with its open documents as the home screen lists them,
// soonest due first.
struct HomeFigures {
  std::vector<HomeCurrencyRow> currencies;
  std::vector<HomeOpenBrief> open;
  std::vector<Document> recurring_ready;
  std::optional<std::int64_t> last_export_days;
};

// The figures and open documents derived from the documents themselves:
// each balance computed anew from the totals, payments and credit notes,
// an overflow marked and stored totals that do not read refused. Taken
// only where the kept balances cannot stand for a profile's documents.
CommandResult<void> derive_from_documents(Connection& db, std::string_view profile_id, const CommandDay& day,
                                          CurrencyTally& tally, std::vector<HomeOpenBrief>& open) {
  // The few columns the figures need, of the issued and sent documents only,
  // and every document's payments and credit notes in one read for the
  // whole profile.
  QV_ASSIGN_OR_RETURN(std::vector<DocumentBrief> docs,
                      select_document_briefs(db, BriefScope{.profile_id = profile_id, .issued_or_sent_only = true}));
  QV_ASSIGN_OR_RETURN(const auto additions, select_balance_additions(db, profile_id, std::nullopt));
  std::vector<DocumentBrief> open_docs;
  for (DocumentBrief& doc : docs) {
    if (doc.status != Status::issued && doc.status != Status::sent) continue;
    // Documents of another purpose add nothing here and are not listed; credit notes count through
    // the additions read above.
    if (doc.purpose == Purpose::sales) {
      auto balance = document_balance_of(doc, balance_amounts_of(doc, additions), day.date);
      if (!balance) {
        // Only an overflow fails here: what is owed in this currency is
        // unknown, and the document is shown as open.
        tally.mark_overflow(doc.currency);
        // The document is moved away here, so its currency has to be read for the mark first.
        open_docs.push_back(std::move(doc));
        continue;
      }
      // Balances of 5000 and -2000 in one currency give a receivable of 5000, not 3000. Adding 0
      // still creates the row, so a currency whose documents are all paid is answered with a
      // receivable of 0.
      const DocumentBalance& derived = *balance;
      // What one customer was paid or credited beyond a document is theirs,
      // never less owed by the others.
      tally.add_receivable(doc.currency, std::max<std::int64_t>(derived.balance_minor, 0));
      // An overdue balance is counted in both figures: overdue is a part of the receivable, not an
      // amount on top of it.
      if (derived.derived_status == DerivedStatus::overdue) {
        tally.add_overdue(doc.currency, derived.balance_minor);
      }
      if (derived.derived_status != DerivedStatus::paid) open_docs.push_back(std::move(doc));
    }
  }
  // Sorting comes before any cut, since callers take the first rows or look for a row's place in
  // this order.
  sort_by_due_date(open_docs);
  open.reserve(open_docs.size());
  for (DocumentBrief& doc : open_docs) {
    open.push_back(HomeOpenBrief{.id = std::move(doc.id),
                                 .number_text = std::move(doc.number_text),
                                 .party_name = std::move(doc.party_name),
                                 .due_date = std::move(doc.due_date),
                                 .currency = std::move(doc.currency)});
  }
  return {};
}

// The same from the rows the schema keeps: what is owed per currency, in
// the order the currencies were first met, what is overdue from the open
// balances due before today, and the open list read in its order, only its
// first `limit` rows.
CommandResult<void> read_kept_figures(Connection& db, std::string_view profile_id, const CommandDay& day,
                                      const std::optional<std::uint32_t>& limit, CurrencyTally& tally,
                                      std::vector<HomeOpenBrief>& open) {
  // Read before the overdue figures, so that the order of these rows sets the order of the
  // currencies in the answer.
  QV_ASSIGN_OR_RETURN(const std::vector<HomeCurrencyFigure> owed, select_home_currency_figures(db, profile_id));
  for (const HomeCurrencyFigure& f : owed) {
    // A figure without an amount stands for a sum that overflowed, not for zero.
    if (f.receivable_minor) {
      tally.add_receivable(f.currency, *f.receivable_minor);
    } else {
      tally.mark_overflow(f.currency);
    }
  }
  // A currency marked above stays marked: the tally ignores an overdue amount that arrives for it
  // here.
  QV_ASSIGN_OR_RETURN(const std::vector<HomeOverdueFigure> overdue,
                      select_home_overdue_figures(db, profile_id, day.date));
  for (const HomeOverdueFigure& f : overdue) {
    if (f.overdue_minor) {
      tally.add_overdue(f.currency, *f.overdue_minor);
    } else {
      tally.mark_overflow(f.currency);
    }
  }
  QV_ASSIGN_OR_RETURN(open, select_home_open_briefs(db, profile_id, limit));
  return {};
}

CommandResult<HomeFigures> home_figures(Connection& db, std::string_view profile_id, const CommandDay& day,
                                        const std::optional<std::uint32_t>& limit) {
  CurrencyTally tally;
  HomeFigures summary;
  QV_ASSIGN_OR_RETURN(const bool unkept, profile_has_unkept_balances(db, profile_id));
  if (unkept) {
    QV_TRY(derive_from_documents(db, profile_id, day, tally, summary.open));
    // The derived road builds the whole list, so it is cut only now, after every document has been
    // counted: of 120 open documents with a limit of 50, the first 50 stay and the figures still
    // cover 120. The kept road passes the limit to its read instead.
    if (limit && summary.open.size() > *limit) {
      summary.open.erase(summary.open.begin() + static_cast<std::ptrdiff_t>(*limit), summary.open.end());
    }
  } else {
    QV_TRY(read_kept_figures(db, profile_id, day, limit, tally, summary.open));
  }
  // Payments come after the owed amounts on both roads, so a currency met only in this month's
  // payments gets its row at the end, with nothing receivable.
  QV_ASSIGN_OR_RETURN(const auto paid, sum_payments_by_currency(db, profile_id, day.month));
  for (const CurrencySum& s : paid) {
    if (s.overflow) {
      // This also clears the receivable and overdue amounts already tallied for the currency.
      tally.mark_overflow(s.currency);
    } else {
      tally.add_paid_this_month(s.currency, s.amount);
    }
  }
  QV_ASSIGN_OR_RETURN(summary.recurring_ready, select_recurring_drafts(db, profile_id));
  QV_ASSIGN_OR_RETURN(const auto last_export_at, get_setting(db, setting_keys::kLastExportAt));
  summary.last_export_days = days_since_export(last_export_at, day.date);
  // Taken last, because it moves the rows out of the tally.
  summary.currencies = tally.take_rows();
  return summary;
}

HomeOpenRow open_row(HomeOpenBrief&& doc) {
  return HomeOpenRow{.id = std::move(doc.id),
                     .number_text = std::move(doc.number_text),
                     .party_name = std::move(doc.party_name),
                     .due_date = std::move(doc.due_date),
                     .currency = std::move(doc.currency)};
}

}  // namespace

CommandResult<HomeSummary> home_summary_body(Connection& db, std::string_view profile_id, const CommandDay& day) {
  // No limit, so the ids collected below cover the whole open list.
  QV_ASSIGN_OR_RETURN(HomeFigures figures, home_figures(db, profile_id, day, std::nullopt));
  // Whole documents only for the open ones the answer lists, in one read.
  std::vector<std::string> open_ids;
  open_ids.reserve(figures.open.size());
  for (const HomeOpenBrief& doc : figures.open) open_ids.push_back(doc.id);
  HomeSummary summary{.currencies = std::move(figures.currencies),
                      .recurring_ready = std::move(figures.recurring_ready),
                      .last_export_days = figures.last_export_days};
  QV_ASSIGN_OR_RETURN(summary.open, select_documents_by_ids(db, open_ids));
  return summary;
}

CommandResult<HomeOverview> home_overview_body(Connection& db, std::string_view profile_id, const CommandDay& day,
                                               const std::optional<std::uint32_t>& limit) {
  QV_ASSIGN_OR_RETURN(HomeFigures figures, home_figures(db, profile_id, day, limit));
  HomeOverview overview{.currencies = std::move(figures.currencies),
                        .recurring_ready = std::move(figures.recurring_ready),
                        .last_export_days = figures.last_export_days};
  overview.open.rows.reserve(figures.open.size());
  for (HomeOpenBrief& doc : figures.open) overview.open.rows.push_back(open_row(std::move(doc)));
  return overview;
}

CommandResult<HomeOpenPage> home_open_page_body(Connection& db, std::string_view profile_id, const CommandDay& day,
                                                const std::optional<std::string>& after, std::uint32_t limit) {
  HomeOpenPage answer;
  std::vector<HomeOpenBrief> open;
  QV_ASSIGN_OR_RETURN(const bool unkept, profile_has_unkept_balances(db, profile_id));
  if (unkept) {
    // derive_from_documents needs a tally to fill; the page answers no figures, so this one is
    // dropped.
    CurrencyTally tally;
    QV_TRY(derive_from_documents(db, profile_id, day, tally, open));
    // Counted before the list is cut down to the page.
    answer.total = static_cast<std::int64_t>(open.size());
    std::size_t from = 0;
    if (after) {
      const auto at = std::find_if(open.begin(), open.end(), [&](const HomeOpenBrief& b) { return b.id == *after; });
      // The derived list carries no keys: a page goes on only from a row
      // it still lists.
      if (at == open.end()) return unexpected(DbError::not_found());
      // One past the found row, so the page does not repeat the row the last one ended on.
      from = static_cast<std::size_t>(at - open.begin()) + 1;
    }
    // `from` is at most the size, so the subtraction cannot wrap. With 5 rows, `after` naming the
    // third and a limit of 10, `from` is 3 and `to` is 3 + min(10, 2) = 5. When `after` is the
    // last row, the page is empty but the total is still answered.
    const std::size_t to = from + std::min<std::size_t>(limit, open.size() - from);
    open = std::vector<HomeOpenBrief>(std::make_move_iterator(open.begin() + static_cast<std::ptrdiff_t>(from)),
                                      std::make_move_iterator(open.begin() + static_cast<std::ptrdiff_t>(to)));
  } else {
    // Stays empty without `after`, and the read then starts at the top of the list.
    std::optional<HomeOpenKey> key;
    if (after) {
      QV_ASSIGN_OR_RETURN(key, select_home_open_key(db, profile_id, *after));
      if (!key) return unexpected(DbError::not_found());
    }
    // Counted by a read of its own, as the page read returns at most `limit` rows.
    QV_ASSIGN_OR_RETURN(answer.total, count_home_open_briefs(db, profile_id));
    QV_ASSIGN_OR_RETURN(open, select_home_open_briefs(db, profile_id, limit, key));
  }
  answer.page.rows.reserve(open.size());
  for (HomeOpenBrief& doc : open) answer.page.rows.push_back(open_row(std::move(doc)));
  return answer;
}

void json::Codec<HomeOpenPage>::write(Writer& w, const HomeOpenPage& answer) {
  w.begin_object();
  w.key("total");
  w.int64(answer.total);
  w.key("page");
  json::Codec<HomeOpenRows>::write(w, answer.page);
  w.end_object();
}

json::JsonResult<HomeOpenPage> json::Codec<HomeOpenPage>::from_value(const Value&, Road) {
  return unexpected(JsonError{"a page of home's open list is not read back"});
}

void json::Codec<HomeOpenRows>::write(Writer& w, const HomeOpenRows& open) {
  // The rows go to a writer of their own, because the list of shared texts is complete only after
  // the last row; finish then puts both into `w`.
  SharedTextRows shared;
  Writer& r = shared.rows();
  r.begin_array();
  for (const HomeOpenRow& row : open.rows) {
    // Members are told apart by position alone, so their order is part of the format and a reader
    // must change with it.
    r.begin_array();
    r.string(row.id);
    if (row.number_text) {
      r.string(*row.number_text);
    } else {
      r.null();
    }
    // Two rows with the same party name or currency carry the same number here, and the text
    // itself is written once.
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
  // The day is read once and passed down, so overdue balances, the month's payments and the export
  // age are measured against the same date.
  return home_summary_body(ctx.db(), profile_id, command_day(ctx.clock()));
}

CommandResult<HomeOverview> home_overview_command(CommandContext& ctx, const std::string& profile_id,
                                                  const std::optional<std::uint32_t>& limit) {
  return home_overview_body(ctx.db(), profile_id, command_day(ctx.clock()), limit);
}

CommandResult<HomeOpenPage> home_open_page_command(CommandContext& ctx, const std::string& profile_id,
                                                   const std::optional<std::string>& after,
                                                   std::uint32_t limit) {
  return home_open_page_body(ctx.db(), profile_id, command_day(ctx.clock()), after, limit);
}

}  // namespace quorvane
