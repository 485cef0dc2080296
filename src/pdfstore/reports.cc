#include "pdfstore/reports.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "db/documents.h"
#include "db/profiles.h"
#include "pdfstore/issue_files.h"
#include "db/types.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue.h"
#include "pdfstore/marks.h"
#include "render/reports/orderings.h"
#include "render/reports/range_summary.h"
#include "render/reports/register.h"
#include "tokens/tokens.h"

namespace quorvane {

namespace {

// The longest stem a report may have: 255 bytes less " (99999)" and the
// extension with its dot.
std::size_t max_stem_bytes(std::string_view extension) {
  return kMaxFileNameBytes - kFreeNameSuffixRoom - 1 - extension.size();
}

std::string join_parts(std::span<const std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

PdfStoreResult<Profile> load_profile(Connection& db, std::string_view profile_id) {
  DbResult<Profile> profile = select_profile_by_id(db, profile_id);
  if (!profile) return unexpected(PdfStoreError::db(std::move(profile).error()));
  return std::move(profile).value();
}

}  // namespace

std::string fit_report_name(std::span<const ReportNamePart> parts, std::string_view extension) {
  const std::size_t max = max_stem_bytes(extension);
  std::vector<std::string> texts;
  for (const ReportNamePart& p : parts) texts.emplace_back(p.text);
  if (sanitise_file_name_part(join_parts(texts)).size() <= max) return join_parts(texts);

  // Too long: each user piece is made safe on its own, so that the cuts
  // below measure what will be written, then cut by rank.
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].cut_rank > 0) texts[i] = sanitise_file_name_part(texts[i]);
    total += texts[i].size();
  }
  for (int rank = 1; rank <= 2 && total > max; ++rank) {
    std::size_t rank_bytes = 0, rank_count = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].cut_rank == rank) rank_bytes += texts[i].size(), ++rank_count;
    }
    if (rank_count == 0) continue;
    const std::size_t others = total - rank_bytes;
    const std::size_t budget = others < max ? max - others : 0;
    const std::size_t share = budget / rank_count;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].cut_rank != rank) continue;
      total -= texts[i].size();
      texts[i] = cut_name_part(texts[i], share);
      total += texts[i].size();
    }
  }
  return join_parts(texts);
}

std::string range_summary_file_name(std::string_view from, std::string_view to, std::string_view extension) {
  const ReportNamePart parts[] = {{"Range summary ", 0}, {from, 2}, {" to ", 0}, {to, 2}};
  return fit_report_name(parts, extension);
}

std::string statement_file_name(std::string_view party_name) {
  const ReportNamePart parts[] = {{"Statement ", 0}, {party_name, 1}};
  return fit_report_name(parts, "pdf");
}

std::string register_file_name(const std::optional<std::string>& type_name, std::string_view from,
                               std::string_view to) {
  if (type_name) {
    const ReportNamePart parts[] = {{"Register ", 0}, {*type_name, 1}, {" ", 0},
                                    {from, 2},        {" to ", 0},     {to, 2}};
    return fit_report_name(parts, "pdf");
  }
  const ReportNamePart parts[] = {{"Register ", 0}, {from, 2}, {" to ", 0}, {to, 2}};
  return fit_report_name(parts, "pdf");
}

platform::FileResult<std::filesystem::path> save_report_file(platform::Files& files,
                                                            const std::filesystem::path& folder,
                                                            std::string_view name, std::string_view extension,
                                                            std::span<const std::uint8_t> bytes) {
  QV_TRY(files.create_folders(folder));
  std::string stem = sanitise_file_name_part(name);
  if (stem.empty()) stem = "Report";
  stem = cut_name_part(stem, max_stem_bytes(extension));
  const std::string ext = "." + std::string(extension);
  // Written whole and synced under a hidden name first, so that a crash
  // never leaves part of a report under its name; the next start removes a
  // hidden file left behind.
  const std::filesystem::path temporary = folder / report_temporary_name();
  QV_TRY(files.write_atomic(temporary, bytes));
  for (int n = 1; n <= kMaxFreeNameCounter; ++n) {
    std::filesystem::path candidate = folder;
    candidate /= n == 1 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext;
    platform::FileResult<void> moved = files.move_new(temporary, candidate);
    if (moved) return candidate;
    if (moved.error().code != std::errc::file_exists) {
      (void)files.remove(temporary);
      return unexpected(std::move(moved).error());
    }
  }
  (void)files.remove(temporary);
  return unexpected(platform::FileError{std::make_error_code(std::errc::file_exists), folder / (stem + ext)});
}

PdfStoreResult<std::filesystem::path> save_report_pdf(const ReportEnv& env, const std::filesystem::path& docs_root,
                                                      const Profile& profile, std::string markup,
                                                      std::string_view identifier, std::string_view file_name) {
  Result<CompiledDocument, EngineMessages> compiled = compile_typst_markup(env.world, std::move(markup));
  if (!compiled) return unexpected(PdfStoreError::typeset(std::move(compiled).error()));
  Result<Bytes, EngineMessages> pdf =
      export_pdf_prefer_archival(compiled.value(), identifier, pdf_timestamp_for(env.today));
  if (!pdf) return unexpected(PdfStoreError::typeset(std::move(pdf).error()));
  platform::FileResult<std::filesystem::path> folder =
      ensure_profile_docs_folder(env.files, docs_root, profile_folder_name(profile));
  if (!folder) return unexpected(PdfStoreError::io(std::move(folder).error()));
  platform::FileResult<std::filesystem::path> saved =
      save_report_file(env.files, folder.value(), file_name, "pdf", pdf.value());
  if (!saved) return unexpected(PdfStoreError::io(std::move(saved).error()));
  return std::move(saved).value();
}

PdfStoreResult<RangeSummary> compute_range_summary(Connection& db, std::string_view profile_id,
                                                   std::string_view from, std::string_view to) {
  DbResult<std::vector<Document>> docs = select_documents_by_profile(db, profile_id);
  if (!docs) return unexpected(PdfStoreError::db(std::move(docs).error()));
  std::vector<DocumentWithTotals> counted;
  for (Document& doc : docs.value()) {
    DbResult<std::optional<Totals>> totals = select_document_totals(db, doc.id);
    if (!totals) return unexpected(PdfStoreError::db(std::move(totals).error()));
    if (!totals.value()) continue;
    counted.push_back(DocumentWithTotals{std::move(doc), std::move(*totals.value())});
  }
  MoneyResult<RangeSummary> summary = aggregate_range_summary(counted, from, to);
  if (!summary) return unexpected(PdfStoreError::money(summary.error()));
  return std::move(summary).value();
}

PdfStoreResult<std::filesystem::path> write_range_summary_pdf(Connection& db, const ReportEnv& env,
                                                              const std::filesystem::path& docs_root,
                                                              std::string_view profile_id, std::string_view from,
                                                              std::string_view to) {
  QV_ASSIGN_OR_RETURN(const Profile profile, load_profile(db, profile_id));
  QV_ASSIGN_OR_RETURN(const RangeSummary summary, compute_range_summary(db, profile_id, from, to));
  const std::string identifier =
      "quorvane-range-summary-" + std::string(profile_id) + "-" + std::string(from) + "-" + std::string(to);
  return save_report_pdf(env, docs_root, profile, range_summary_markup(profile, summary), identifier,
                         range_summary_file_name(from, to, "pdf"));
}

PdfStoreResult<std::filesystem::path> write_range_summary_csv(Connection& db, platform::Files& files,
                                                              const std::filesystem::path& docs_root,
                                                              std::string_view profile_id, std::string_view from,
                                                              std::string_view to) {
  QV_ASSIGN_OR_RETURN(const Profile profile, load_profile(db, profile_id));
  QV_ASSIGN_OR_RETURN(const RangeSummary summary, compute_range_summary(db, profile_id, from, to));
  const std::vector<std::uint8_t> bytes = as_bytes(build_range_summary_csv(profile, summary));
  platform::FileResult<std::filesystem::path> folder =
      ensure_profile_docs_folder(files, docs_root, profile_folder_name(profile));
  if (!folder) return unexpected(PdfStoreError::io(std::move(folder).error()));
  platform::FileResult<std::filesystem::path> saved =
      save_report_file(files, folder.value(), range_summary_file_name(from, to, "csv"), "csv", bytes);
  if (!saved) return unexpected(PdfStoreError::io(std::move(saved).error()));
  return std::move(saved).value();
}

PdfStoreResult<RegisterData> collect_register_rows(Connection& db, std::string_view profile_id,
                                                   std::string_view from, std::string_view to,
                                                   const std::optional<std::string>& type_id) {
  auto db_error = [](DbError e) { return unexpected(PdfStoreError::db(std::move(e))); };
  DbResult<std::vector<DocType>> types = select_doc_types_by_profile(db, profile_id, true);
  if (!types) return db_error(std::move(types).error());
  std::map<std::string, std::size_t> type_index;
  for (std::size_t i = 0; i < types.value().size(); ++i) type_index.emplace(types.value()[i].id, i);
  std::optional<std::string> chosen_name;
  if (type_id) {
    const auto it = type_index.find(*type_id);
    if (it == type_index.end()) return db_error(DbError::not_found());
    chosen_name = types.value()[it->second].name;
  }
  DbResult<std::map<std::string, std::string>> reasons = select_void_reasons_by_profile(db, profile_id);
  if (!reasons) return db_error(std::move(reasons).error());
  DbResult<std::vector<Document>> docs = select_documents_by_profile(db, profile_id);
  if (!docs) return db_error(std::move(docs).error());

  std::vector<RegisterEntry> entries;
  for (Document& doc : docs.value()) {
    if (doc.status == Status::draft || doc.duplicate_flag || !doc.number_text) continue;
    const auto t = type_index.find(doc.doc_type_id);
    if (t == type_index.end()) continue;
    const DocType& type = types.value()[t->second];
    RegisterEntry e{.type_id = type.id,
                    .type_name = type.name,
                    .resolved_prefix = resolve_prefix(type.number_prefix, doc.issue_date),
                    .number_text = std::move(*doc.number_text),
                    .issue_date = std::move(doc.issue_date),
                    .recipient = std::move(doc.party.name),
                    .valid_until = std::move(doc.valid_until),
                    .type_pad = type.pad,
                    .type_order = t->second,
                    .status = doc.status};
    if (const auto r = reasons.value().find(doc.id); r != reasons.value().end()) e.void_reason = r->second;
    if (doc.issuer.signer) e.signer = format_signer_name_and_title(*doc.issuer.signer);
    entries.push_back(std::move(e));
  }
  MoneyResult<RegisterData> data = build_register_rows(entries, from, to, type_id);
  if (!data) return unexpected(PdfStoreError::money(data.error()));
  data.value().type_name = std::move(chosen_name);
  return std::move(data).value();
}

PdfStoreResult<RegisterResult> write_register_pdf(Connection& db, const ReportEnv& env,
                                                  const std::filesystem::path& docs_root,
                                                  std::string_view profile_id, std::string_view from,
                                                  std::string_view to, const std::optional<std::string>& type_id) {
  QV_ASSIGN_OR_RETURN(const Profile profile, load_profile(db, profile_id));
  QV_ASSIGN_OR_RETURN(const RegisterData data, collect_register_rows(db, profile_id, from, to, type_id));
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> logo,
                      load_profile_mark_asset(db, env.world, profile_id, "logo", ImageUse::Issue));
  const std::string identifier = "quorvane-register-" + std::string(profile_id) + "-" + std::string(from) + "-" +
                                 std::string(to) + "-" + type_id.value_or("all");
  QV_ASSIGN_OR_RETURN(std::filesystem::path path,
                      save_report_pdf(env, docs_root, profile, register_markup(profile, data, logo), identifier,
                                      register_file_name(data.type_name, from, to)));
  return RegisterResult{.path = std::move(path), .issued = data.issued, .voided = data.voided, .gaps = data.gaps};
}

}  // namespace quorvane
