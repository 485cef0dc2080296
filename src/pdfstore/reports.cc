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
  NumberedDocumentKey key;
  std::size_t type;
  std::string prefix;  // the type's prefix, year tokens resolved for the document
  std::optional<ParsedNumber> parsed;
};

bool ends_in_digit(std::string_view text) { return !text.empty() && text.back() >= '0' && text.back() <= '9'; }

// A value as the number-run index holds it: past INT64_MAX, INT64_MAX.
std::int64_t run_value_of(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
}

// The numbered documents a register can print, read for the range and the
// series it shows rather than for the whole profile.
//
// A series (a type shown and a prefix) with a number dated in the range
// prints from the largest of its numbers below its first number in the
// range (the start of the first gap) to its last number in the range, and
// the numbers of every type under that prefix within those bounds fill its
// gaps; an entry whose number does not split prints when it is dated in the
// range. No other entry changes the register, so none other is read.
//
// A split number's prefix is where its text's number run starts, unless
// the type's own prefix ends in a digit: then the prefix's digits run into
// the number's, and the series is found by the texts that begin with the
// prefix instead.
class RegisterReach {
 public:
  RegisterReach(Connection& db, std::string_view profile_id, const std::vector<DocType>& types,
                std::string_view from, std::string_view to, const std::optional<std::string>& type_id)
      : db_(db), profile_id_(profile_id), types_(types), from_(from), to_(to), type_id_(type_id) {
    for (std::size_t i = 0; i < types.size(); ++i) {
      type_index_.emplace(types[i].id, i);
      if (types[i].number_prefix.find("{{") == std::string::npos) plain_prefix_.emplace(i, types[i].number_prefix);
    }
  }

  // The entries, in no set order.
  DbResult<std::vector<KeyedNumber>> collect() {
    QV_ASSIGN_OR_RETURN(std::vector<NumberedDocumentKey> dated,
                        select_numbered_keys_dated(db_, profile_id_, from_, to_));
    std::map<std::pair<std::size_t, std::string>, Bounds> series;  // by type and prefix
    for (NumberedDocumentKey& k : dated) {
      std::optional<KeyedNumber> kn = keyed(std::move(k));
      if (!kn) continue;
      if (kn->parsed && (!type_id_ || types_[kn->type].id == *type_id_) && in_range(kn->key.issue_date)) {
        Bounds& b = series[{kn->type, kn->parsed->prefix}];
        const std::uint64_t v = kn->parsed->value;
        if (!b.first || v < *b.first) b.first = v;
        if (!b.last || v > *b.last) b.last = v;
      }
      if (!kn->parsed && in_range(kn->key.issue_date)) found_.insert_or_assign(kn->key.rowid, std::move(*kn));
    }
    for (const auto& [key, b] : series) {
      QV_ASSIGN_OR_RETURN(const std::uint64_t low, series_start(key.first, key.second, *b.first));
      reach_[key.second].emplace_back(low, *b.last);
    }
    for (const auto& [prefix, spans] : reach_) {
      for (const auto& [low, high] : spans) {
        std::vector<NumberedDocumentKey> keys;
        if (ends_in_digit(prefix)) {
          QV_ASSIGN_OR_RETURN(keys, select_numbered_keys_starting(db_, profile_id_, prefix));
        } else {
          QV_ASSIGN_OR_RETURN(keys, select_numbered_keys_in_run(db_, profile_id_, prefix, run_value_of(low),
                                                                run_value_of(high)));
        }
        for (NumberedDocumentKey& k : keys) {
          std::optional<KeyedNumber> kn = keyed(std::move(k));
          if (kn && kn->parsed && in_reach(*kn->parsed)) found_.insert_or_assign(kn->key.rowid, std::move(*kn));
        }
      }
    }
    std::vector<KeyedNumber> out;
    out.reserve(found_.size());
    for (auto& [rowid, kn] : found_) out.push_back(std::move(kn));
    return out;
  }

 private:
  struct Bounds {
    std::optional<std::uint64_t> first, last;
  };

  bool in_range(std::string_view date) const { return !bytes_less(date, from_) && !bytes_less(to_, date); }

  bool in_reach(const ParsedNumber& n) const {
    const auto r = reach_.find(n.prefix);
    if (r == reach_.end()) return false;
    return std::any_of(r->second.begin(), r->second.end(),
                       [&](const auto& span) { return span.first <= n.value && n.value <= span.second; });
  }

  // The key with its type's place and its split number; none for a type
  // the profile does not have.
  std::optional<KeyedNumber> keyed(NumberedDocumentKey&& k) const {
    const auto t = type_index_.find(k.type_id);
    if (t == type_index_.end()) return std::nullopt;
    const auto plain = plain_prefix_.find(t->second);
    std::string prefix = plain != plain_prefix_.end() ? plain->second
                                                      : resolve_prefix(types_[t->second].number_prefix, k.issue_date);
    std::optional<ParsedNumber> parsed = split_number_text(k.number_text, prefix);
    return KeyedNumber{.key = std::move(k), .type = t->second, .prefix = std::move(prefix), .parsed = std::move(parsed)};
  }

  // Where the series of `type` under `prefix` starts printing: its largest
  // number below `first`, else `first`.
  DbResult<std::uint64_t> series_start(std::size_t type, const std::string& prefix, std::uint64_t first) {
    std::optional<std::uint64_t> below;
    const auto take = [&](KeyedNumber& kn) {
      if (kn.type == type && kn.parsed && kn.parsed->prefix == prefix && kn.parsed->value < first &&
          (!below || kn.parsed->value > *below)) {
        below = kn.parsed->value;
      }
    };
    if (ends_in_digit(prefix)) {
      QV_ASSIGN_OR_RETURN(std::vector<NumberedDocumentKey> keys, select_numbered_keys_starting(db_, profile_id_, prefix));
      for (NumberedDocumentKey& k : keys) {
        if (std::optional<KeyedNumber> kn = keyed(std::move(k))) take(*kn);
      }
    } else {
      // Largest run value first. Runs past INT64_MAX all read INT64_MAX and
      // come first in no order, so all of them are looked at; below them the
      // run value is the number, and the first one found is the largest.
      QV_TRY(visit_numbered_keys_below(db_, profile_id_, prefix, types_[type].id, run_value_of(first),
                                       [&](NumberedDocumentKey&& k, std::int64_t run_value) {
                                         if (below && run_value < INT64_MAX) return false;
                                         if (std::optional<KeyedNumber> kn = keyed(std::move(k))) take(*kn);
                                         return true;
                                       }));
    }
    return below.value_or(first);
  }

  Connection& db_;
  std::string_view profile_id_;
  const std::vector<DocType>& types_;
  std::string_view from_, to_;
  const std::optional<std::string>& type_id_;
  std::map<std::string, std::size_t> type_index_;
  std::map<std::size_t, std::string> plain_prefix_;
  std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> reach_;  // spans by prefix
  std::map<std::int64_t, KeyedNumber> found_;                                          // by row id
};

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
  std::optional<platform::FileResult<std::filesystem::path>> placed =
      take_free_name(folder, stem, ext,
                     [&](const std::filesystem::path& candidate) -> std::optional<platform::FileResult<std::filesystem::path>> {
                       platform::FileResult<void> moved = files.move_new(temporary, candidate);
                       if (moved) return candidate;
                       if (moved.error().code == std::errc::file_exists) return std::nullopt;
                       return unexpected(std::move(moved).error());
                     });
  if (placed && *placed) return std::move(*placed);
  (void)files.remove(temporary);
  if (placed) return std::move(*placed);
  return unexpected(platform::FileError{std::make_error_code(std::errc::file_exists), folder / (stem + ext)});
}

namespace {

// A report's file failure; one that met a full disk names the folder the
// report was to go into and says that nothing was written (the report's
// hidden file goes with the failure).
PdfStoreError report_file_error(platform::FileError e, const std::filesystem::path& folder) {
  if (platform::is_disk_full(e.code)) return PdfStoreError::message(platform::full_disk_text(folder));
  return PdfStoreError::io(std::move(e));
}

}  // namespace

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
  if (!folder) return unexpected(report_file_error(folder.error(), folder.error().path));
  platform::FileResult<std::filesystem::path> saved =
      save_report_file(env.files, folder.value(), file_name, "pdf", pdf.value());
  if (!saved) return unexpected(report_file_error(std::move(saved).error(), folder.value()));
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
  if (!folder) return unexpected(report_file_error(folder.error(), folder.error().path));
  platform::FileResult<std::filesystem::path> saved =
      save_report_file(files, folder.value(), range_summary_file_name(from, to, "csv"), "csv", bytes);
  if (!saved) return unexpected(report_file_error(std::move(saved).error(), folder.value()));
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
  DbResult<std::vector<KeyedNumber>> keyed =
      RegisterReach(db, profile_id, types.value(), from, to, type_id).collect();
  if (!keyed) return db_error(std::move(keyed).error());
  // The register lists its entries in the order the documents were made.
  std::vector<std::size_t> printed(keyed.value().size());
  for (std::size_t i = 0; i < printed.size(); ++i) printed[i] = i;
  std::sort(printed.begin(), printed.end(), [&](std::size_t a, std::size_t b) {
    const NumberedDocumentKey& ka = keyed.value()[a].key;
    const NumberedDocumentKey& kb = keyed.value()[b].key;
    return ka.created_at != kb.created_at ? ka.created_at < kb.created_at : ka.rowid < kb.rowid;
  });

  // Whole rows only for the entries the register can print.
  std::vector<std::int64_t> rowids;
  rowids.reserve(printed.size());
  for (const std::size_t i : printed) rowids.push_back(keyed.value()[i].key.rowid);
  DbResult<std::unordered_map<std::int64_t, NumberedDocumentDetail>> details =
      select_numbered_document_details(db, rowids);
  if (!details) return db_error(std::move(details).error());
  std::vector<RegisterEntry> entries;
  entries.reserve(printed.size());
  for (const std::size_t i : printed) {
    KeyedNumber& kn = keyed.value()[i];
    const DocType& type = types.value()[kn.type];
    RegisterEntry e{.type_id = type.id,
                    .type_name = type.name,
                    .resolved_prefix = std::move(kn.prefix),
                    .number_text = std::move(kn.key.number_text),
                    .issue_date = std::move(kn.key.issue_date),
                    .type_pad = type.pad,
                    .type_order = kn.type,
                    .status = kn.key.status};
    if (const auto d = details.value().find(kn.key.rowid); d != details.value().end()) {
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
