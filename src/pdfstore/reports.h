#pragma once
// Report files: the range summary (PDF and CSV) and the register of issued
// numbers, read from storage, typeset and saved in the profile's documents
// folder; the road every report PDF takes from markup to a saved file.
//
// A report is computed anew at every call and writes nothing before its
// bytes exist. Each file is written and synced under a hidden name, then
// given the first free name ("{stem}.{ext}", then "{stem} (2).{ext}" ...)
// without replacing anything, so an earlier report, or anything else
// holding the name, is never replaced and no name ever holds part of a
// report, crash or not. On any failure no report file remains (folders made
// on the way may stay; a hidden file a crash leaves is removed at the next
// start). Nothing is written to the database.
//
// The caller holds the database lock for the whole call, typesetting and
// file writing included; typesetting takes the compile lock inside it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "render/reports/answers.h"
#include "model/profile.h"
#include "pdfstore/error.h"
#include "platform/files.h"
#include "render/reports/records.h"
#include "render/world.h"

namespace quorvane {

// What writing a report works with besides the database: the file system,
// the typesetting world and today's local date ("YYYY-MM-DD", the PDF's
// timestamp; the command's clock gives it).
struct ReportEnv {
  platform::Files& files;
  TypesettingWorld& world;
  std::string today;
};

// One piece of a report's file name: fixed words (rank 0) are kept whole;
// user texts are cut when the name would not fit, rank 1 first, then rank 2.
struct ReportNamePart {
  std::string_view text;
  int cut_rank = 0;
};

// The pieces joined, as save_report_file will name the file: when the safe
// form would not fit 255 bytes with " (99999)" and ".{ext}", each user
// piece is made safe and cut at a character boundary, by rank.
std::string fit_report_name(std::span<const ReportNamePart> parts, std::string_view extension);

// "Range summary {from} to {to}", "Statement {party}", and "Register {type}
// {from} to {to}" (with a type) or "Register {from} to {to}", fitted.
std::string range_summary_file_name(std::string_view from, std::string_view to, std::string_view extension);
std::string statement_file_name(std::string_view party_name);
std::string register_file_name(const std::optional<std::string>& type_name, std::string_view from,
                               std::string_view to);

// Writes `bytes` into `folder` (created with its parents) under the name
// made safe (sanitise_file_name_part; "Report" when nothing is left; cut to
// fit 255 bytes), or the first "{stem} (n).{ext}" from n = 2 that is free,
// and answers the path. Fails with the file error: the folder, the write, or
// file_exists when every name up to " (99999)" is taken.
platform::FileResult<std::filesystem::path> save_report_file(platform::Files& files,
                                                            const std::filesystem::path& folder,
                                                            std::string_view name, std::string_view extension,
                                                            std::span<const std::uint8_t> bytes);

// The road of a report PDF: compiles `markup`, exports it archival when the
// engine can (else plain) with today's date as timestamp, makes the
// profile's folder under `docs_root` and saves the PDF as `file_name`.
// Fails with the engine's messages or the file error (a full disk as the
// sentence of platform::full_disk_text, naming the folder); nothing is
// written before the PDF exists.
PdfStoreResult<std::filesystem::path> save_report_pdf(const ReportEnv& env, const std::filesystem::path& docs_root,
                                                      const Profile& profile, std::string markup,
                                                      std::string_view identifier, std::string_view file_name);

// The range summary of the profile's documents that have stored totals. A
// profile id that names none gives empty lists. Fails with the first
// storage error, or Overflow for a sum beyond 64 bits.
PdfStoreResult<RangeSummary> compute_range_summary(Connection& db, std::string_view profile_id,
                                                   std::string_view from, std::string_view to);

// The range summary saved as "Range summary {from} to {to}.pdf" or ".csv";
// answers the path. "not found" for a profile id that names none.
PdfStoreResult<std::filesystem::path> write_range_summary_pdf(Connection& db, const ReportEnv& env,
                                                              const std::filesystem::path& docs_root,
                                                              std::string_view profile_id, std::string_view from,
                                                              std::string_view to);
PdfStoreResult<std::filesystem::path> write_range_summary_csv(Connection& db, platform::Files& files,
                                                              const std::filesystem::path& docs_root,
                                                              std::string_view profile_id, std::string_view from,
                                                              std::string_view to);

// The register's entries read from storage (every type of the profile,
// archived ones included; documents that are no draft, no imported
// duplicate, carry a number and have a type) and its rows. "not found" when
// `type_id` names none of the profile's types.
PdfStoreResult<RegisterData> collect_register_rows(Connection& db, std::string_view profile_id,
                                                   std::string_view from, std::string_view to,
                                                   const std::optional<std::string>& type_id);

// The register saved as a PDF; answers its path and counts. "not found" for
// an unknown profile or type.
PdfStoreResult<RegisterResult> write_register_pdf(Connection& db, const ReportEnv& env,
                                                  const std::filesystem::path& docs_root,
                                                  std::string_view profile_id, std::string_view from,
                                                  std::string_view to, const std::optional<std::string>& type_id);

}  // namespace quorvane
