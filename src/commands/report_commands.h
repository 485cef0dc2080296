#pragma once
// The report commands, and the statement of account (which reads open
// balances through the command layer's balance):
//
//   range_summary (task, frame lock)           profileId, from, to -> RangeSummary
//   range_summary_csv (blocking, frame lock)   profileId, from, to -> path
//   range_summary_pdf (blocking, frame lock)   profileId, from, to -> path
//   register_pdf (blocking, frame lock)        profileId, from, to, typeId? -> RegisterResult
//   party_statement_pdf (blocking, frame lock) profileId, partyId -> path
//
// from and to are passed on unchecked and compared as texts. The file
// commands resolve the documents root under the database lock and hold it
// through typesetting and writing, so two reports never choose a name at the
// same time. Files, the clock (today's date: balances and the PDF's
// timestamp) and the typesetting world come from the command's context.
// Nothing is written to the database.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/command.h"
#include "commands/issuing_commands.h"
#include "render/reports/answers.h"
#include "pdfstore/reports.h"
#include "render/reports/records.h"

namespace quorvane {

// The party's open sales documents (issued or sent, not paid on `today`)
// with their open balances, and as credit lines its sales documents whose
// balance is below zero and its issued or sent credit notes that correct no
// document (less their gross), in creation order. "not found" when the profile
// or the party does not exist; the storage or money error of a balance.
CommandResult<PartyStatement> collect_party_statement(Connection& db, std::string_view profile_id,
                                                      std::string_view party_id, std::string_view today);

// The statement saved as "Statement {party name}.pdf" in the profile's
// folder; answers the path. On failure no file remains.
CommandResult<std::filesystem::path> write_party_statement_pdf(Connection& db, const ReportEnv& env,
                                                               const std::filesystem::path& docs_root,
                                                               std::string_view profile_id,
                                                               std::string_view party_id);

CommandResult<RangeSummary> range_summary_command(CommandContext& ctx, const std::string& profile_id,
                                                  const std::string& from, const std::string& to);
CommandResult<std::string> range_summary_csv_command(CommandContext& ctx, const std::string& profile_id,
                                                        const std::string& from, const std::string& to);
CommandResult<std::string> range_summary_pdf_command(CommandContext& ctx, const std::string& profile_id,
                                                        const std::string& from, const std::string& to);
CommandResult<PreEncodedJson> register_pdf_command(CommandContext& ctx, const std::string& profile_id,
                                                   const std::string& from, const std::string& to,
                                                   const std::optional<std::string>& type_id);
CommandResult<std::string> party_statement_pdf_command(CommandContext& ctx, const std::string& profile_id,
                                                          const std::string& party_id);

}  // namespace quorvane
