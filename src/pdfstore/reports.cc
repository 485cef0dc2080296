#include "pdfstore/reports.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <system_error>
#include <utility>
#include <vector>

#include "db/document_briefs.h"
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

// A numbered document's key with its type's place and its number split by
// the type's prefix.
struct KeyedNumber {
  NumberedDocumentKey* key;
  std::size_t type;
  std::string prefix;  // the type's prefix, year tokens resolved for the document
  std::optional<ParsedNumber> parsed;
};

// The positions in `keyed` of the entries the register can print. A series
// of a type shown prints from the largest of its numbers below its first
// number in the range (the start of the first gap) to its last number in
// the range, and the numbers of every type under that prefix within those
// bounds fill its gaps; an entry whose number does not split prints when it
// is dated in the range. Every other entry leaves the register as it is, so
// it is left out before its whole row is read.
std::vector<std::size_t> register_entries_in_reach(const std::vector<KeyedNumber>& keyed,
                                                   const std::vector<DocType>& types, std::string_view from,
                                                   std::string_view to, const std::optional<std::string>& type_id) {
  const auto in_range = [&](std::string_view date) { return !bytes_less(date, from) && !bytes_less(to, date); };
  struct Series {
    std::vector<std::uint64_t> values;
    std::optional<std::uint64_t> first, last;
  };
  std::map<std::pair<std::size_t, std::string_view>, Series> series;  // by type and prefix
  for (const KeyedNumber& k : keyed) {
    if (!k.parsed || (type_id && types[k.type].id != *type_id)) continue;
    Series& s = series[{k.type, k.parsed->prefix}];
    const std::uint64_t v = k.parsed->value;
    s.values.push_back(v);
    if (!in_range(k.key->issue_date)) continue;
    if (!s.first || v < *s.first) s.first = v;
    if (!s.last || v > *s.last) s.last = v;
  }
  std::map<std::string_view, std::vector<std::pair<std::uint64_t, std::uint64_t>>> reach;  // by prefix
  for (const auto& [key, s] : series) {
    if (!s.first) continue;
    std::uint64_t low = *s.first;
    for (const std::uint64_t v : s.values) {
      if (v < *s.first && (low == *s.first || v > low)) low = v;
    }
    reach[key.second].emplace_back(low, *s.last);
  }
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    const KeyedNumber& k = keyed[i];
    bool keep = false;
    if (!k.parsed) {
      keep = in_range(k.key->issue_date);
    } else if (const auto r = reach.find(k.parsed->prefix); r != reach.end()) {
      for (const auto& [low, high] : r->second) keep = keep || (low <= k.parsed->value && k.parsed->value <= high);
    }
    if (keep) kept.push_back(i);
  }
  return kept;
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
  // Only the range's documents, found through the issue-date index; the
  // aggregation tests the range again, byte by byte, as it always did.
  DbResult<std::vector<DocumentBrief>> briefs =
      select_document_briefs(db, BriefScope{.profile_id = profile_id, .from = from, .to = to});
  if (!briefs) return unexpected(PdfStoreError::db(std::move(briefs).error()));
  std::vector<DocumentWithTotals> counted;
  for (DocumentBrief& b : briefs.value()) {
    if (!b.totals) continue;
    // The members the aggregation reads.
    Document doc;
    doc.id = std::move(b.id);
    doc.status = b.status;
    doc.purpose = b.purpose;
    doc.number_text = std::move(b.number_text);
    doc.party.name = std::move(b.party_name);
    doc.issue_date = std::move(b.issue_date);
    doc.currency = std::move(b.currency);
    counted.push_back(DocumentWithTotals{std::move(doc), std::move(*b.totals)});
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
  DbResult<std::vector<NumberedDocumentKey>> keys = select_numbered_document_keys(db, profile_id);
  if (!keys) return db_error(std::move(keys).error());

  // Each key costs a parse of its number here; a whole entry is made only
  // for the keys the register can print.
  std::vector<std::optional<std::string>> plain_prefix(types.value().size());
  for (std::size_t i = 0; i < types.value().size(); ++i) {
    const std::string& prefix = types.value()[i].number_prefix;
    if (prefix.find("{{") == std::string::npos) plain_prefix[i] = prefix;
  }
  std::vector<KeyedNumber> keyed;
  keyed.reserve(keys.value().size());
  for (NumberedDocumentKey& k : keys.value()) {
    const auto t = type_index.find(k.type_id);
    if (t == type_index.end()) continue;
    std::string prefix = plain_prefix[t->second] ? *plain_prefix[t->second]
                                                 : resolve_prefix(types.value()[t->second].number_prefix, k.issue_date);
    std::optional<ParsedNumber> parsed = split_number_text(k.number_text, prefix);
    keyed.push_back(KeyedNumber{.key = &k, .type = t->second, .prefix = std::move(prefix), .parsed = std::move(parsed)});
  }
  std::vector<std::size_t> printed = register_entries_in_reach(keyed, types.value(), from, to, type_id);
  // The register lists its entries in the order the documents were made.
  std::sort(printed.begin(), printed.end(), [&](std::size_t a, std::size_t b) {
    const NumberedDocumentKey& ka = *keyed[a].key;
    const NumberedDocumentKey& kb = *keyed[b].key;
    return ka.created_at != kb.created_at ? ka.created_at < kb.created_at : ka.rowid < kb.rowid;
  });

  // Whole rows only for the entries the register can print.
  std::vector<std::int64_t> rowids;
  rowids.reserve(printed.size());
  for (const std::size_t i : printed) rowids.push_back(keyed[i].key->rowid);
  DbResult<std::unordered_map<std::int64_t, NumberedDocumentDetail>> details =
      select_numbered_document_details(db, rowids);
  if (!details) return db_error(std::move(details).error());
  std::vector<RegisterEntry> entries;
  entries.reserve(printed.size());
  for (const std::size_t i : printed) {
    KeyedNumber& kn = keyed[i];
    const DocType& type = types.value()[kn.type];
    RegisterEntry e{.type_id = type.id,
                    .type_name = type.name,
                    .resolved_prefix = std::move(kn.prefix),
                    .number_text = std::move(kn.key->number_text),
                    .issue_date = std::move(kn.key->issue_date),
                    .type_pad = type.pad,
                    .type_order = kn.type,
                    .status = kn.key->status};
    if (const auto d = details.value().find(kn.key->rowid); d != details.value().end()) {
      e.recipient = std::move(d->second.party_name);
      e.valid_until = std::move(d->second.valid_until);
      e.void_reason = std::move(d->second.void_reason);
      if (d->second.signer) e.signer = format_signer_name_and_title(*d->second.signer);
    }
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
