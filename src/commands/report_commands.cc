/*
 * Answers the report commands and works out a party's statement of account. The PDF commands share
 * one path: resolve the documents root, take the typesetting world, bundle files, world and
 * today's date into a ReportEnv, let the report writer produce the file, and turn its result into
 * an answer. The statement is assembled here from document briefs and their balance additions
 * before it is rendered and saved. Errors of the layers below are converted to CommandError on the
 * way out.
 */
#include "commands/report_commands.h"

#include <utility>
#include <vector>

#include "commands/balance.h"
#include "commands/command_dates.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/profiles.h"
#include "pdfstore/docs_folder.h"
#include "money/money.h"
#include "render/reports/statement.h"
#include "render/world.h"

namespace quorvane {

namespace {

// The pointer is borrowed from the environment. A missing world becomes an ordinary error, so
// callers may dereference the result without a check.
CommandResult<TypesettingWorld*> report_world(CommandContext& ctx) {
  if (!ctx.env().world) return unexpected(CommandError::message("typesetting is not available here"));
  return ctx.env().world.get();
}

CommandResult<std::filesystem::path> report_root(CommandContext& ctx) {
  PdfStoreResult<std::filesystem::path> root = resolve_docs_folder(ctx.db(), ctx.env().docs_root);
  if (!root) return unexpected(CommandError::message_of(root.error()));
  return std::move(root).value();
}

// A saved path as the JSON string answered; a path that is not valid
// Unicode fails with the JSON writer's text, although the file stays.
CommandResult<std::string> path_answer(const std::filesystem::path& path) {
  json::JsonResult<std::string> text = path_json_text(path);
  if (!text) return unexpected(CommandError::json(text.error()));
  return std::move(text).value();
}

template <class T>
CommandResult<T> from_pdfstore(PdfStoreResult<T> r) {
  if (!r) return unexpected(command_error_from_pdfstore(r.error()));
  return std::move(r).value();
}

}  // namespace

CommandResult<PartyStatement> collect_party_statement(Connection& db, std::string_view profile_id,
                                                      std::string_view party_id, std::string_view today) {
  // Both lookups come first, so that an unknown profile or party is an error and not an empty
  // statement.
  DbResult<Profile> profile = select_profile_by_id(db, profile_id);
  if (!profile) return unexpected(CommandError::db(profile.error()));
  DbResult<Party> party = select_party_by_id(db, party_id);
  if (!party) return unexpected(CommandError::db(party.error()));
  // The party's issued and sent documents through the party index, and their
  // payments and credit notes in two reads for the party, not per document.
  DbResult<std::vector<DocumentBrief>> docs = select_document_briefs(
      db, BriefScope{.profile_id = profile_id, .party_id = party_id, .issued_or_sent_only = true});
  if (!docs) return unexpected(CommandError::db(docs.error()));
  DbResult<std::unordered_map<std::string, BalanceAdditions>> additions =
      select_balance_additions(db, profile_id, party_id);
  if (!additions) return unexpected(CommandError::db(additions.error()));
  std::vector<StatementItem> items;
  for (DocumentBrief& doc : docs.value()) {
    // Repeats the query's own filter, so that no other status reaches the statement whatever the
    // scope returned.
    if (doc.status != Status::issued && doc.status != Status::sent) continue;
    // A credit note that corrects no document is the party's credit, which
    // the statement shows so that what the party is owed is never hidden.
    if (doc.purpose == Purpose::credit && !doc.original_doc_id && doc.totals) {
      // The balance is the gross with its sign turned: a gross of 5000 becomes -5000. The checked
      // subtraction gives an error where the negation does not fit, as for the smallest 64-bit
      // value.
      QV_ASSIGN_OR_RETURN(const std::int64_t credit, checked_sub(0, doc.totals->gross));
      items.push_back(StatementItem{.issue_date = std::move(doc.issue_date),
                                    .currency = std::move(doc.currency),
                                    .number_text = std::move(doc.number_text),
                                    .due_date = std::nullopt,
                                    .balance = credit,
                                    .credit = true});
      continue;
    }
    // Credit notes that name an original or have no totals also end here and get no line of their
    // own.
    if (doc.purpose != Purpose::sales) continue;
    // This reads the brief, so it must come before the moves below empty its strings. A balance
    // that cannot be worked out ends the whole statement; no partial list is answered.
    QV_ASSIGN_OR_RETURN(const DocumentBalance balance,
                        document_balance_of(doc, balance_amounts_of(doc, additions.value()), today));
    // A document settled to the cent is no item; one paid or credited
    // beyond its gross is the party's credit.
    if (balance.derived_status == DerivedStatus::paid && balance.balance_minor >= 0) continue;
    // A credit leaves the party nothing to pay, so its due date is dropped.
    const bool credit = balance.balance_minor < 0;
    items.push_back(StatementItem{.issue_date = std::move(doc.issue_date),
                                  .currency = std::move(doc.currency),
                                  .number_text = std::move(doc.number_text),
                                  .due_date = credit ? std::nullopt : std::move(doc.due_date),
                                  .balance = balance.balance_minor,
                                  .credit = credit});
  }
  MoneyResult<PartyStatement> grouped = group_statement_items(party.value().name, items);
  if (!grouped) return unexpected(CommandError::money(grouped.error()));
  return std::move(grouped).value();
}

CommandResult<std::filesystem::path> write_party_statement_pdf(Connection& db, const ReportEnv& env,
                                                               const std::filesystem::path& docs_root,
                                                               std::string_view profile_id,
                                                               std::string_view party_id) {
  // Read here as well, because collect_party_statement checks the profile but does not hand it
  // back, and both the markup and the saving need it.
  DbResult<Profile> profile = select_profile_by_id(db, profile_id);
  if (!profile) return unexpected(CommandError::db(profile.error()));
  QV_ASSIGN_OR_RETURN(const PartyStatement statement, collect_party_statement(db, profile_id, party_id, env.today));
  // Built from the two ids alone: profile p1 and party c7 give "quorvane-statement-p1-c7" on
  // whatever day it is made. The file name comes from the party's name instead.
  const std::string identifier = "quorvane-statement-" + std::string(profile_id) + "-" + std::string(party_id);
  // The same env.today dates the balances and the markup, so the two cannot disagree around
  // midnight.
  return from_pdfstore(save_report_pdf(env, docs_root, profile.value(), statement_markup(profile.value(), statement, env.today),
                                       identifier, statement_file_name(statement.party_name)));
}

CommandResult<RangeSummary> range_summary_command(CommandContext& ctx, const std::string& profile_id,
                                                  const std::string& from, const std::string& to) {
  return from_pdfstore(compute_range_summary(ctx.db(), profile_id, from, to));
}

CommandResult<std::string> range_summary_csv_command(CommandContext& ctx, const std::string& profile_id,
                                                        const std::string& from, const std::string& to) {
  // No typesetting world is asked for, so this export works where the PDF reports answer an error.
  QV_ASSIGN_OR_RETURN(const std::filesystem::path root, report_root(ctx));
  QV_ASSIGN_OR_RETURN(const std::filesystem::path path,
                      from_pdfstore(write_range_summary_csv(ctx.db(), ctx.files(), root, profile_id, from, to)));
  return path_answer(path);
}

CommandResult<std::string> range_summary_pdf_command(CommandContext& ctx, const std::string& profile_id,
                                                        const std::string& from, const std::string& to) {
  // The root comes before the world, so a folder error is the one reported when both fail. No
  // report is written in either case.
  QV_ASSIGN_OR_RETURN(const std::filesystem::path root, report_root(ctx));
  QV_ASSIGN_OR_RETURN(TypesettingWorld* const world, report_world(ctx));
  const ReportEnv env{.files = ctx.files(), .world = *world, .today = command_today_iso(ctx.clock())};
  QV_ASSIGN_OR_RETURN(const std::filesystem::path path,
                      from_pdfstore(write_range_summary_pdf(ctx.db(), env, root, profile_id, from, to)));
  return path_answer(path);
}

CommandResult<PreEncodedJson> register_pdf_command(CommandContext& ctx, const std::string& profile_id,
                                                   const std::string& from, const std::string& to,
                                                   const std::optional<std::string>& type_id) {
  QV_ASSIGN_OR_RETURN(const std::filesystem::path root, report_root(ctx));
  QV_ASSIGN_OR_RETURN(TypesettingWorld* const world, report_world(ctx));
  const ReportEnv env{.files = ctx.files(), .world = *world, .today = command_today_iso(ctx.clock())};
  QV_ASSIGN_OR_RETURN(const RegisterResult result,
                      from_pdfstore(write_register_pdf(ctx.db(), env, root, profile_id, from, to, type_id)));
  // The result is encoded here and passed on as finished JSON. If the encoding fails, the PDF has
  // already been written and is not removed.
  json::JsonResult<std::string> text = write_register_result_json(result);
  if (!text) return unexpected(CommandError::json(text.error()));
  return PreEncodedJson{std::move(text).value()};
}

CommandResult<std::string> party_statement_pdf_command(CommandContext& ctx, const std::string& profile_id,
                                                          const std::string& party_id) {
  QV_ASSIGN_OR_RETURN(const std::filesystem::path root, report_root(ctx));
  QV_ASSIGN_OR_RETURN(TypesettingWorld* const world, report_world(ctx));
  const ReportEnv env{.files = ctx.files(), .world = *world, .today = command_today_iso(ctx.clock())};
  // This function already answers a CommandError, so the result needs no from_pdfstore as in the
  // other commands.
  QV_ASSIGN_OR_RETURN(const std::filesystem::path path,
                      write_party_statement_pdf(ctx.db(), env, root, profile_id, party_id));
  return path_answer(path);
}

}  // namespace quorvane
