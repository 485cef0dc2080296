#include "commands/draft_commands.h"

#include <algorithm>
#include <unordered_map>

#include "commands/balance.h"
#include "commands/command_dates.h"
#include "commands/shared_text_rows.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/types.h"
#include "model/credit_link.h"
#include "model/labels.h"
#include "model/printed_fields.h"
#include "model/line_json.h"
#include "money/decimal.h"
#include "money/editor.h"
#include "money/line.h"
#include "util/checked.h"

namespace quorvane {

CommandResult<Document> create_draft_document(Connection& db, std::string_view profile_id,
                                              std::string_view type_id) {
  QV_ASSIGN_OR_RETURN(const Profile profile, select_profile_by_id(db, profile_id));
  QV_ASSIGN_OR_RETURN(DocType type, select_doc_type_by_id(db, type_id));
  Document doc;
  doc.id = new_uuid_string();
  doc.profile_id = std::string(profile_id);
  doc.doc_type_id = std::string(type_id);
  doc.purpose = type.purpose;
  doc.status = Status::draft;
  doc.issuer = issuer_snapshot_from_profile(profile);
  doc.layout = std::move(type.layout);
  doc.issue_date = command_today_iso(db.clock());
  // Notes of white space only are no notes; others are kept exactly, spaces
  // around the words included.
  if (type.default_notes && !trim_unicode_space(*type.default_notes).empty()) {
    doc.notes = std::move(type.default_notes);
  }
  doc.currency = profile.currency;
  return doc;
}

IssuerSnap issuer_snapshot_from_profile(const Profile& profile) { return issuer_snap_from_profile(profile); }

namespace {

// Lines whose amounts leave the bound are refused as they come in, so that
// issuing, lists and summaries never meet them. Other faults of a line
// (a discount above it, say) stay the page's to mend before issuing.
CommandResult<void> check_line_bounds(Connection& db, const Document& document) {
  if (document.lines.empty()) return {};
  auto profile = select_profile_by_id(db, document.profile_id);
  // A draft of no known profile is refused by the write itself.
  if (!profile && profile.error().kind() == DbError::Kind::NotFound) return {};
  if (!profile) return unexpected(std::move(profile).error());
  const PricesIncludeTax prices = profile->prices_include_tax ? PricesIncludeTax::Yes : PricesIncludeTax::No;
  for (const Line& line : document.lines) {
    auto amounts = compute_line_amounts(line, prices);
    if (!amounts && amounts.error().kind == MoneyError::Kind::Overflow) return unexpected(amounts.error());
  }
  return {};
}

}  // namespace

CommandResult<void> save_draft_body(Connection& db, const Document& document,
                                    const std::optional<std::string>& party_id) {
  // Only a stored imported duplicate is refused here; a failed read means a
  // new document, and the write below reports its own failure.
  if (auto stored = select_document_by_id(db, document.id); stored && stored->duplicate_flag) {
    return unexpected(CommandError::imported_duplicate());
  }
  QV_TRY(check_line_bounds(db, document));
  QV_TRY(save_draft_row(db, document, party_id ? std::optional<std::string_view>(*party_id) : std::nullopt));
  return {};
}

namespace {

// Puts the amounts read from `texts` on the document's lines; refuses, with
// every field that does not parse, before any line is changed.
CommandResult<void> take_typed_amounts(Document& document, std::span<const LineAmountsText> texts) {
  if (texts.size() != document.lines.size()) {
    return unexpected(CommandError::with_detail(
        CommandError::Kind::LineTextsCount,
        "refused: " + std::to_string(texts.size()) + " typed rows for " + std::to_string(document.lines.size()) +
            " lines",
        {{"lines", std::to_string(document.lines.size())}, {"texts", std::to_string(texts.size())}}));
  }
  // No rows are no amounts to read: the currency is not looked up for them.
  if (texts.empty()) return {};
  auto parsed = parse_line_amount_rows(document.currency, texts);
  if (!parsed) return unexpected(CommandError::from(parsed.error()));
  if (!parsed->errors.empty()) {
    std::string text = "refused: a line's amounts cannot be read:";
    for (const LineAmountsError& e : parsed->errors) {
      text += " line " + std::to_string(e.line + 1) + " " + e.field + " " + e.message + ";";
    }
    text.pop_back();
    ErrorDetail errors{"errors", json::to_json(parsed->errors), true};
    return unexpected(CommandError::with_detail(CommandError::Kind::LineAmounts, std::move(text), {errors}));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const LineAmounts& amounts = parsed->lines[i];
    Line& line = document.lines[i];
    line.qty = amounts.qty;
    line.unit_price = amounts.unit_price;
    line.tax_rate = amounts.tax_rate;
    line.discount = amounts.discount;
  }
  return {};
}

}  // namespace

CommandResult<std::vector<LineAmounts>> save_typed_draft_body(
    Connection& db, Document document, const std::optional<std::string>& party_id,
    const std::optional<std::vector<LineAmountsText>>& line_texts) {
  if (line_texts) QV_TRY(take_typed_amounts(document, *line_texts));
  QV_TRY(save_draft_body(db, document, party_id));
  std::vector<LineAmounts> stored;
  stored.reserve(document.lines.size());
  for (const Line& line : document.lines) {
    stored.push_back({.qty = line.qty, .unit_price = line.unit_price, .tax_rate = line.tax_rate, .discount = line.discount});
  }
  return stored;
}

namespace {

// The document a credit note made from `source` corrects: the source
// itself, or what the source credits when it is a credit note; none when
// that document is no issued or sent sales document of the copy's profile
// and currency (or is gone), so that the copy's chooser starts empty
// instead of with a link its issue would refuse.
CommandResult<std::optional<std::string>> credited_by_copy(Connection& db, const Document& copy,
                                                           const Document& source) {
  using Link = std::optional<std::string>;
  std::optional<Document> read;
  const Document* target = &source;
  if (source.purpose == Purpose::credit) {
    if (!source.original_doc_id) return Link{};
    DbResult<Document> original = select_document_by_id(db, *source.original_doc_id);
    if (!original && original.error().kind() == DbError::Kind::NotFound) return Link{};
    if (!original) return unexpected(std::move(original).error());
    read = std::move(original).value();
    target = &*read;
  }
  QV_ASSIGN_OR_RETURN(const std::optional<BuiltinType> kind, select_doc_type_builtin(db, target->doc_type_id));
  if (credit_target_refusal(copy, *target, kind)) return Link{};
  return Link(target->id);
}

}  // namespace

namespace {

// The due date of a copy into `type` (whose layout prints one when
// `printed`): the source's, moved to today; a sales document's when the
// copy is a sales document too, since another kind (a delivery note) is no
// bill; and for a sales copy of a source without one (an estimate), today
// plus the party's payment terms, else the profile's, as a new draft's.
CommandResult<std::optional<std::string>> copy_due_date(Connection& db, const Document& source,
                                                        const DocType& type, bool printed,
                                                        const std::optional<std::string>& party_id,
                                                        const Profile& profile, std::string_view today) {
  using Date = std::optional<std::string>;
  if (!printed) return Date{};
  if (source.purpose == Purpose::sales && type.purpose != Purpose::sales) return Date{};
  if (Date moved = shift_term_date(source.due_date, source.issue_date, today)) return moved;
  if (type.purpose != Purpose::sales) return Date{};
  std::int64_t days = profile.due_in_days;
  if (party_id) {
    DbResult<Party> party = select_party_by_id(db, *party_id);
    if (!party && party.error().kind() != DbError::Kind::NotFound) return unexpected(std::move(party).error());
    if (party && party->default_due_terms) days = *party->default_due_terms;
  }
  return date_after_days(today, days);
}

CopyWarning no_payment_recorded(const std::optional<std::string>& number) {
  const bool numbered = number && !trim_unicode_space(*number).empty();
  std::string message = "no payment is recorded on ";
  message += numbered ? *number : std::string("this document");
  message += ": type the amount received";
  return CopyWarning{.kind = "NoPaymentRecorded",
                     .message = std::move(message),
                     .detail = CopyWarningDetail{.document = numbered ? number : std::nullopt}};
}

// Makes `copy`, a receipt of the sales document `source`, receive what was
// paid: one line at no tax for the source's latest payment (a receipt
// acknowledges one payment, and a later receipt the later one), not the
// source's lines, which would confirm the whole bill as received. A draft,
// a void document or one without a payment has nothing received: the line
// is of 0 and the copy warns, so the user types the amount.
CommandResult<std::optional<CopyWarning>> receive_latest_payment(Connection& db, const Document& source,
                                                                 Document& copy) {
  std::optional<std::int64_t> paid;
  if (source.status == Status::issued || source.status == Status::sent) {
    QV_ASSIGN_OR_RETURN(paid, select_latest_payment_amount(db, source.id));
  }
  constexpr std::int64_t kOne = 100;             // a quantity of 1 in hundredths
  constexpr std::int64_t kPriceScale = 10000;    // a unit price's extra decimals
  std::int64_t unit_price = 0;
  if (mul_overflows(paid.value_or(0), kPriceScale, unit_price)) {
    return unexpected(CommandError::amount_beyond_bound());
  }
  const std::string lang = copy.layout.label_lang.value_or("en");
  const std::optional<std::string_view> number =
      source.number_text ? std::optional<std::string_view>(*source.number_text) : std::nullopt;
  copy.lines = {Line{.id = new_uuid_string(),
                     .description = receipt_payment_line_text(lang, number),
                     .qty = kOne,
                     .unit_price = unit_price,
                     .tax_rate = 0}};
  if (paid) return std::optional<CopyWarning>{};
  return std::optional<CopyWarning>(no_payment_recorded(source.number_text));
}

// A new draft of `type` carrying over the fields of `source` that the
// type's layout prints, issued today.
Document copy_fields(const Document& source, DocType& type, const Profile& profile, const PrintedFields& printed,
                     std::string_view today) {
  // A copy keeps only what its new kind prints: an invoice's due date on an
  // estimate, or an estimate's validity on an invoice, would stay in the
  // record (and its lists) without ever standing on the page.
  const auto kept = [](bool prints, const std::optional<std::string>& value) {
    return prints ? value : std::nullopt;
  };
  Document copy;
  copy.id = new_uuid_string();
  copy.profile_id = type.profile_id;
  copy.doc_type_id = type.id;
  copy.purpose = type.purpose;
  copy.status = Status::draft;
  copy.issuer = issuer_snapshot_from_profile(profile);
  copy.party = source.party;
  copy.lines = source.lines;
  copy.layout = std::move(type.layout);
  copy.issue_date = std::string(today);
  // Every value typed in a box goes as it stands, where the new kind prints
  // it; a validity moves with the issue date, and the due date is the
  // caller's (copy_due_date).
  for (std::size_t i = 0; i < DOCUMENT_VALUES.size(); ++i) {
    if (DOCUMENT_VALUES[i].box == ValueBox::none) continue;
    std::optional<std::string> Document::*const member = DOCUMENT_VALUE_SOURCES[i].optional_text;
    copy.*member = kept(printed.prints(DOCUMENT_VALUES[i].name), source.*member);
  }
  copy.valid_until = kept(printed.prints("valid_until"), shift_term_date(source.valid_until, source.issue_date, today));
  copy.signer_id = kept(printed.signature, source.signer_id);
  copy.notes = source.notes;
  copy.currency = source.currency;
  return copy;
}

}  // namespace

CommandResult<DuplicateResult> duplicate_document_body(Connection& db, std::string_view id,
                                                       const std::optional<std::string>& target_type_id) {
  QV_ASSIGN_OR_RETURN(const Document source, select_document_by_id(db, id));
  QV_ASSIGN_OR_RETURN(std::optional<std::string> party_id, select_document_party_id(db, id));
  QV_ASSIGN_OR_RETURN(DocType type, select_doc_type_by_id(db, target_type_id ? *target_type_id : source.doc_type_id));
  if (type.profile_id != source.profile_id) return unexpected(CommandError::target_type_other_profile());
  QV_ASSIGN_OR_RETURN(const Profile profile, select_profile_by_id(db, type.profile_id));
  const std::string today = command_today_iso(db.clock());
  const PrintedFields printed = printed_fields_of(type.layout, type.purpose);
  QV_ASSIGN_OR_RETURN(std::optional<std::string> due,
                      copy_due_date(db, source, type, printed.prints("due_date"), party_id, profile, today));
  Document copy = copy_fields(source, type, profile, printed, today);
  copy.due_date = std::move(due);
  std::optional<CopyWarning> warning;
  // A receipt says what was paid, which is the document copied (its
  // reference reads "Payment for"), not that document's own reference, such
  // as the customer's order; a receipt copied stays for what it was.
  QV_ASSIGN_OR_RETURN(const std::optional<BuiltinType> target_kind, select_doc_type_builtin(db, copy.doc_type_id));
  if (target_kind == BuiltinType::payment_receipt) {
    QV_ASSIGN_OR_RETURN(const std::optional<BuiltinType> source_kind, select_doc_type_builtin(db, source.doc_type_id));
    if (source_kind != BuiltinType::payment_receipt) {
      copy.reference = printed.prints("reference") ? source.number_text : std::nullopt;
    }
    if (source.purpose == Purpose::sales) {
      QV_ASSIGN_OR_RETURN(warning, receive_latest_payment(db, source, copy));
    }
  }
  // A credit note made from a document credits that document from the
  // start, so that nothing else (the newest invoice, say) is credited by a
  // press of the link button; a copy of a credit note credits what its
  // source credits. Only a document a credit note may correct is linked.
  if (copy.purpose == Purpose::credit) {
    QV_ASSIGN_OR_RETURN(copy.original_doc_id, credited_by_copy(db, copy, source));
  }
  return DuplicateResult{.document = std::move(copy), .party_id = std::move(party_id), .warning = std::move(warning)};
}

CommandResult<void> delete_document_body(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(const Document doc, select_document_by_id(db, id));
  if (doc.duplicate_flag) return unexpected(CommandError::imported_duplicate());
  QV_TRY(delete_draft_document(db, id));
  return {};
}

CommandResult<DocumentListAnswer> list_documents_body(Connection& db, std::string_view profile_id,
                                                      const DocumentFilter& filter) {
  const std::string today = command_today_iso(db.clock());
  QV_ASSIGN_OR_RETURN(std::vector<Document> docs, select_documents_by_profile(db, profile_id));
  // Every document's figures in one read for the whole list, not a few
  // statements per document.
  QV_ASSIGN_OR_RETURN(const auto amounts, select_balance_amounts_by_profile(db, profile_id));
  const PreparedDocumentFilter prepared = prepare_document_filter(filter);
  std::vector<DocumentListRow> rows;
  // Stored oldest first; the list shows the newest first.
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    Document& doc = *it;
    if (!prepared.text_matches(doc.number_text, doc.party.name, doc.reference)) continue;
    const auto found = amounts.find(doc.id);
    const BalanceAmounts a = found == amounts.end() ? BalanceAmounts{} : found->second;
    QV_ASSIGN_OR_RETURN(const BalanceFigures figures, balance_figures(a));
    QV_ASSIGN_OR_RETURN(const DerivedStatus derived, derive_document_status(doc, figures, today));
    if (!prepared.status_matches(derived)) continue;
    rows.push_back(DocumentListRow{.document = std::move(doc), .derived_status = derived, .total_minor = a.gross});
  }
  return DocumentListAnswer{std::move(rows)};
}

namespace {

// The derived status with which the list keeps `doc`, or none when a filter
// drops it: the text filter before the status is derived, then the status
// filter.
CommandResult<std::optional<DerivedStatus>> listed_status(
    const DocumentBrief& doc, const PreparedDocumentFilter& prepared,
    const std::unordered_map<std::string, BalanceAdditions>& additions, std::string_view today) {
  using Listed = std::optional<DerivedStatus>;
  if (!prepared.text_matches(doc.number_text, doc.party_name, doc.reference)) return Listed{};
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, balance_figures(balance_amounts_of(doc, additions)));
  QV_ASSIGN_OR_RETURN(const DerivedStatus derived,
                      derive_status(doc.status, doc.purpose, doc.due_date, figures, today));
  if (!prepared.status_matches(derived)) return Listed{};
  return Listed(derived);
}

// The text the search index looks for first, when it can: the query as
// the filter keeps it, of three characters or more. Shorter ones are tested
// on every row.
std::optional<std::string_view> search_text_of(const PreparedDocumentFilter& prepared) {
  if (!search_index_takes(prepared.needle)) return std::nullopt;
  return std::string_view(prepared.needle);
}

// Walks the profile's documents as list_documents lists them (newest
// first, filtered as listed_status filters), handing each kept brief and
// its derived status to `keep`. The first failed derivation ends the walk
// with its error.
template <class Keep>
CommandResult<void> walk_listed_briefs(Connection& db, std::string_view profile_id, const DocumentFilter& filter,
                                       BriefDetail detail, const Keep& keep) {
  const std::string today = command_today_iso(db.clock());
  const PreparedDocumentFilter prepared = prepare_document_filter(filter);
  QV_ASSIGN_OR_RETURN(std::vector<DocumentBrief> docs,
                      select_document_briefs(db, BriefScope{.profile_id = profile_id,
                                                            .detail = detail,
                                                            .search_text = search_text_of(prepared)}));
  // A search reads the payments and credit notes only of the documents it
  // found; a whole list those of the profile, at once.
  auto read_additions = [&]() {
    if (prepared.needle.empty()) return select_balance_additions(db, profile_id, std::nullopt);
    std::vector<std::string> ids;
    for (const DocumentBrief& doc : docs) {
      if (prepared.text_matches(doc.number_text, doc.party_name, doc.reference)) ids.push_back(doc.id);
    }
    return select_balance_additions_of(db, ids);
  };
  QV_ASSIGN_OR_RETURN(const auto additions, read_additions());
  // Stored oldest first; the list shows the newest first.
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    QV_ASSIGN_OR_RETURN(const std::optional<DerivedStatus> derived, listed_status(*it, prepared, additions, today));
    if (derived) keep(std::move(*it), *derived);
  }
  return {};
}

// The largest batch a first page reads at once while a filter keeps few.
constexpr std::size_t kLargestBatch = 4096;

// The first `limit` rows of walk_listed_briefs' walk, reading the profile
// newest first in batches and stopping at the batch that fills them: a
// first page with no filter reads its `limit` rows and their payments and
// credit notes. A filter that drops rows makes each further batch twice as
// large as the last.
CommandResult<void> walk_first_listed_briefs(Connection& db, std::string_view profile_id,
                                             const DocumentFilter& filter, std::uint32_t limit,
                                             std::vector<DocumentRowAnswer>& rows) {
  if (limit == 0) return {};
  const std::string today = command_today_iso(db.clock());
  const PreparedDocumentFilter prepared = prepare_document_filter(filter);
  QV_ASSIGN_OR_RETURN(DocumentBriefReader reader,
                      DocumentBriefReader::open(db, BriefScope{.profile_id = profile_id,
                                                               .detail = BriefDetail::ListRow,
                                                               .newest_first = true,
                                                               .search_text = search_text_of(prepared)}));
  for (std::size_t batch = limit;; batch = std::min(batch * 2, std::max<std::size_t>(kLargestBatch, limit))) {
    QV_ASSIGN_OR_RETURN(std::vector<DocumentBrief> docs, reader.next(batch));
    // Payments and credit notes only of the documents the text filter keeps.
    std::vector<std::string> ids;
    for (const DocumentBrief& doc : docs) {
      if (prepared.text_matches(doc.number_text, doc.party_name, doc.reference)) ids.push_back(doc.id);
    }
    QV_ASSIGN_OR_RETURN(const auto additions, select_balance_additions_of(db, ids));
    for (DocumentBrief& doc : docs) {
      QV_ASSIGN_OR_RETURN(const std::optional<DerivedStatus> derived, listed_status(doc, prepared, additions, today));
      if (!derived) continue;
      rows.push_back(DocumentRowAnswer{.brief = std::move(doc), .derived_status = *derived});
      if (rows.size() == limit) return {};
    }
    if (docs.size() < batch) return {};
  }
}

}  // namespace

CommandResult<DocumentRowsAnswer> list_document_rows_body(Connection& db, std::string_view profile_id,
                                                          const DocumentFilter& filter,
                                                          const std::optional<std::uint32_t>& limit) {
  DocumentRowsAnswer answer;
  if (limit) {
    QV_TRY(walk_first_listed_briefs(db, profile_id, filter, *limit, answer.rows));
    return answer;
  }
  const auto keep = [&](DocumentBrief&& doc, DerivedStatus derived) {
    answer.rows.push_back(DocumentRowAnswer{.brief = std::move(doc), .derived_status = derived});
  };
  QV_TRY(walk_listed_briefs(db, profile_id, filter, BriefDetail::ListRow, keep));
  return answer;
}

CommandResult<DocumentBriefsAnswer> list_document_briefs_body(Connection& db, std::string_view profile_id) {
  DocumentBriefsAnswer answer;
  const auto keep = [&](DocumentBrief&& doc, DerivedStatus derived) {
    answer.rows.push_back(DocumentRowAnswer{.brief = std::move(doc), .derived_status = derived});
  };
  QV_TRY(walk_listed_briefs(db, profile_id, DocumentFilter{}, BriefDetail::Figures, keep));
  return answer;
}

namespace {

// Every document of `scope`, newest first, with the status a list derives
// for it from only its own payments and credit notes.
CommandResult<DocumentBriefsAnswer> short_list_of(Connection& db, BriefScope scope) {
  scope.detail = BriefDetail::Figures;
  scope.newest_first = true;
  const std::string today = command_today_iso(db.clock());
  const PreparedDocumentFilter prepared = prepare_document_filter(DocumentFilter{});
  QV_ASSIGN_OR_RETURN(std::vector<DocumentBrief> docs, select_document_briefs(db, scope));
  std::vector<std::string> ids;
  ids.reserve(docs.size());
  for (const DocumentBrief& doc : docs) ids.push_back(doc.id);
  QV_ASSIGN_OR_RETURN(const auto additions, select_balance_additions_of(db, ids));
  DocumentBriefsAnswer answer;
  for (DocumentBrief& doc : docs) {
    QV_ASSIGN_OR_RETURN(const std::optional<DerivedStatus> derived, listed_status(doc, prepared, additions, today));
    if (derived) answer.rows.push_back(DocumentRowAnswer{.brief = std::move(doc), .derived_status = *derived});
  }
  return answer;
}

}  // namespace

CommandResult<DocumentBriefsAnswer> list_latest_documents_body(Connection& db, std::string_view profile_id,
                                                               std::uint32_t count) {
  if (count == 0) return DocumentBriefsAnswer{};
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> from, select_nth_newest_issue_date(db, profile_id, count));
  // Fewer documents than `count`: all of them.
  if (!from) return short_list_of(db, BriefScope{.profile_id = profile_id});
  return short_list_of(db, BriefScope{.profile_id = profile_id, .from = *from});
}

CommandResult<DocumentBriefsAnswer> list_credit_candidates_body(Connection& db, std::string_view profile_id,
                                                                std::string_view currency,
                                                                std::string_view credit_note_id) {
  return short_list_of(db, BriefScope{.profile_id = profile_id,
                                      .currency = currency,
                                      .except_id = credit_note_id,
                                      .creditable_only = true});
}

CommandResult<DocumentBriefsAnswer> list_linked_credit_notes_body(Connection& db, std::string_view profile_id,
                                                                  std::string_view document_id) {
  return short_list_of(db, BriefScope{.profile_id = profile_id, .issued_or_sent_only = true,
                                      .credited_doc_id = document_id});
}

void json::Codec<DocumentBriefsAnswer>::write(Writer& w, const DocumentBriefsAnswer& answer) {
  w.begin_array();
  for (const DocumentRowAnswer& row : answer.rows) {
    const DocumentBrief& b = row.brief;
    w.begin_object();
    w.key("id");
    w.string(b.id);
    w.key("doc_type_id");
    w.string(b.type_id);
    if (b.number_text) {
      w.key("number_text");
      w.string(*b.number_text);
    }
    w.key("status");
    w.string(enum_name(b.status));
    w.key("purpose");
    w.string(enum_name(b.purpose));
    w.key("party");
    w.begin_object();
    w.key("name");
    w.string(b.party_name);
    w.end_object();
    w.key("currency");
    w.string(b.currency);
    w.key("issue_date");
    w.string(b.issue_date);
    if (b.original_doc_id) {
      w.key("original_doc_id");
      w.string(*b.original_doc_id);
    }
    w.key("derived_status");
    w.string(enum_name(row.derived_status));
    w.key("total_minor");
    if (b.totals) {
      w.int64(b.totals->gross);
    } else {
      w.null();
    }
    w.end_object();
  }
  w.end_array();
}

json::JsonResult<DocumentBriefsAnswer> json::Codec<DocumentBriefsAnswer>::from_value(const Value&, Road) {
  return unexpected(JsonError{"a document brief list answer is not read back"});
}

void json::Codec<DocumentRowsAnswer>::write(Writer& w, const DocumentRowsAnswer& answer) {
  // Types, statuses, parties, dates, signers and currencies repeat from row
  // to row.
  SharedTextRows shared;
  Writer& r = shared.rows();
  r.begin_array();
  for (const DocumentRowAnswer& row : answer.rows) {
    const DocumentBrief& b = row.brief;
    r.begin_array();
    r.string(b.id);
    r.int64(shared.place(b.type_id));
    if (b.number_text) {
      r.string(*b.number_text);
    } else {
      r.null();
    }
    r.int64(shared.place(enum_name(b.status)));
    r.int64(b.duplicate_flag ? 1 : 0);
    r.int64(shared.place(b.party_name));
    r.int64(shared.place(b.issue_date));
    shared.place_or_null(b.due_date);
    shared.place_or_null(b.valid_until);
    shared.place_or_null(b.signer_id);
    shared.place_or_null(b.signer_name);
    r.int64(shared.place(b.currency));
    r.int64(shared.place(enum_name(row.derived_status)));
    if (b.totals && b.prints_totals) {
      r.int64(b.totals->gross);
    } else {
      r.null();
    }
    for (const std::optional<bool>& printed : {b.valid_until_printed, b.due_date_printed}) {
      if (printed) {
        r.int64(*printed ? 1 : 0);
      } else {
        r.null();
      }
    }
    r.end_array();
  }
  r.end_array();
  shared.finish(w);
}

json::JsonResult<DocumentRowsAnswer> json::Codec<DocumentRowsAnswer>::from_value(const Value&, Road) {
  return unexpected(JsonError{"a document row list answer is not read back"});
}

void json::Codec<DocumentListAnswer>::write(Writer& w, const DocumentListAnswer& answer) {
  w.begin_array();
  for (const DocumentListRow& row : answer.rows) write_document_list_row_json(w, row);
  w.end_array();
}

json::JsonResult<DocumentListAnswer> json::Codec<DocumentListAnswer>::from_value(const Value&, Road) {
  return unexpected(JsonError{"a document list answer is not read back"});
}

}  // namespace quorvane
