#include "import/apply.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "checkdoc/check_file.h"
#include "db/assets.h"
#include "db/catalog.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/queries.h"
#include "db/settings.h"
#include "db/signers.h"
#include "db/types.h"
#include "image/images.h"
#include "locale/date.h"
#include "import/pack_check.h"
#include "import/pack_checks.h"
#include "import/pack_deletions.h"
#include "import/pack_meeting.h"
#include "numbering/import_counter.h"
#include "money/line.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue_files.h"
#include "tokens/tokens.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

bool is_secret_hex(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// One run of the import, from the transaction's start to its end.
class ImportRun {
 public:
  ImportRun(Connection& db, platform::Files& files, const fs::path& docs_root, const PreparedImport& prepared,
            const NumberingResolutions& resolutions, const PackProgress& progress)
      : db_(db), files_(files), docs_root_(docs_root), pack_(prepared.contents), images_(prepared.images),
        resolutions_(resolutions), progress_(progress), now_(now_unix_secs(db)),
        exported_at_(pack_.manifest.exported_at), meeting_(db, pack_) {
    for (const Profile& p : pack_.profiles) pack_profiles_.insert(p.id);
  }

  // The PDF files this run wrote, under their hidden names until the
  // commit is made.
  HiddenPdfFiles& pdf_files() { return pdf_files_; }

  ImportResult<ImportSummary> apply() {
    QV_TRY(check_pack(db_, pack_));
    QV_TRY(check_pack_images(db_, pack_, images_));
    QV_ASSIGN_OR_RETURN(s_.issued_twice, issued_twice_documents(db_, meeting_, pack_));
    for (const IssuedTwiceEntry& e : s_.issued_twice) issued_twice_ids_.insert(e.id);
    QV_ASSIGN_OR_RETURN(deletions_, plan_deletions(db_, meeting_, pack_));
    QV_TRY(removals());
    QV_TRY(profiles());
    QV_TRY(types());
    QV_TRY(catalog());
    if (!pack_.assets.empty()) QV_TRY(marks());
    if (!pack_.profiles.empty()) {
      QV_TRY(signers());
      QV_TRY(signature_marks());
    }
    QV_TRY(check_codes());
    QV_TRY(parties());
    QV_TRY(documents());
    QV_TRY(payments());
    QV_TRY(recurring_log());
    QV_TRY(counters());
    QV_TRY(last_export());
    return s_;
  }

 private:
  // Whether `table` has a row `id`, through one statement per table kept
  // for the run (a pack of many documents asks many times).
  ImportResult<bool> exists(PackTable table, std::string_view id) {
    auto& slot = exists_[static_cast<std::size_t>(table)];
    if (!slot) {
      QV_ASSIGN_OR_RETURN(Statement stmt, from_db(db_.prepare(pack_existing_row_sql(table))));
      slot = std::move(stmt);
    }
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> row, from_db(query_pack_existing_row(*slot, id)));
    return row.has_value();
  }

  // The later edit of each record wins: a copy here edited as late as the
  // pack's or later is kept as it is; what the import writes keeps the
  // pack copy's edit time, so that a later edit on either side still wins.
  ImportResult<void> profiles() {
    for (const Profile& p : pack_.profiles) {
      QV_ASSIGN_OR_RETURN(const RecordMet met, meeting_.meet(EditedTable::profiles, record_kinds::kProfile, p.id,
                                                             [&] { return same_profile_here(db_, p); }));
      switch (met.how) {
        case RecordMeeting::unchanged:
          ++s_.records_unchanged;
          // Its letterhead still follows the later edit.
          if (met.pack <= met.here) kept_profiles_.insert(p.id);
          break;
        case RecordMeeting::kept:
          kept_profiles_.insert(p.id);
          ++s_.profiles_kept;
          break;
        case RecordMeeting::replaced:
          QV_TRY(from_db(update_profile_row(db_, p, now_, met.pack)));
          ++s_.profiles_replaced;
          break;
        case RecordMeeting::absent:
          QV_TRY(from_db(insert_profile_row(db_, p, now_, met.pack)));
          QV_TRY(restore_created_at(EditedTable::profiles, record_kinds::kProfile, p.id));
          ++s_.profiles_inserted;
          break;
      }
    }
    return {};
  }

  // A record the import adds keeps the time it was first made, where the
  // pack says it.
  ImportResult<void> restore_created_at(EditedTable table, std::string_view kind, std::string_view id) {
    const std::optional<std::int64_t> created = meeting_.pack_created_at(kind, id);
    if (!created) return {};
    QV_TRY(from_db(db_.execute(created_at_update_sql(table), id, *created)));
    return {};
  }

  ImportResult<void> types() {
    QV_ASSIGN_OR_RETURN(Statement numbering, from_db(db_.prepare(row_sql::kTypeNumbering)));
    for (const PackDocType& t : pack_.types) {
      QV_ASSIGN_OR_RETURN(const std::optional<TypeNumberingRow> device,
                          from_db(query_type_numbering_row(numbering, t.id)));
      const auto chosen = resolutions_.find(t.id);
      const bool after_max = chosen != resolutions_.end() && chosen->second == NumberingResolution::after_max;
      TypeCounterAfter& counter_after = counters_.emplace_back(TypeCounterAfter{
          .id = t.id,
          .profile_id = t.profile_id,
          .device = std::nullopt,
          .pack = TypeCounter{t.next_number, t.last_alloc_year},
          .after_max = after_max,
          .reset_yearly = t.reset_yearly});
      if (!device) {
        QV_TRY(from_db(insert_doc_type_row(db_, t, t.builtin, now_, meeting_.pack_edit_time(record_kinds::kType, t.id))));
        QV_TRY(restore_created_at(EditedTable::doc_types, record_kinds::kType, t.id));
        ++s_.types_inserted;
        continue;
      }
      counter_after.device = TypeCounter{device->next_number, device->last_alloc_year};
      QV_ASSIGN_OR_RETURN(const RecordMet met, meeting_.meet(EditedTable::doc_types, record_kinds::kType, t.id,
                                                             [&] { return same_type_here(db_, t); }));
      if (met.how == RecordMeeting::kept || met.how == RecordMeeting::unchanged) {
        // Its counter alone still follows the numbering chosen (counters()).
        counter_after.reset_yearly = device->reset_yearly != 0;
        ++(met.how == RecordMeeting::kept ? s_.types_kept : s_.records_unchanged);
        if (met.how == RecordMeeting::unchanged) QV_TRY(later_next_run(t));
        continue;
      }
      DocType copy = t;
      // Whatever the numbering chosen, a schedule is never moved back.
      QV_ASSIGN_OR_RETURN(Statement* const schedule, prepared(schedule_, row_sql::kTypeRecurring));
      QV_ASSIGN_OR_RETURN(const std::optional<TypeRecurringRow> stored,
                          from_db(query_type_recurring_row(*schedule, t.id)));
      if (auto kept = kept_next_run_date(t, stored ? stored->next : std::nullopt)) {
        copy.recurring->next_run_date = std::move(*kept);
      }
      // The counter as it stands here until counters() sets it.
      copy.next_number = device->next_number;
      copy.last_alloc_year = device->last_alloc_year;
      QV_TRY(from_db(update_doc_type_row(db_, copy, now_, met.pack)));
      ++s_.types_replaced;
    }
    return {};
  }

  // A type stored here as the pack has it still takes the pack's next run
  // date where that is later: the schedule never moves back, nor stays
  // behind a sweep the other copy ran.
  ImportResult<void> later_next_run(const DocType& t) {
    if (!t.recurring) return {};
    QV_ASSIGN_OR_RETURN(Statement* const schedule, prepared(schedule_, row_sql::kTypeRecurring));
    QV_ASSIGN_OR_RETURN(const std::optional<TypeRecurringRow> stored,
                        from_db(query_type_recurring_row(*schedule, t.id)));
    if (!stored || !stored->next || kept_next_run_date(t, stored->next)) return {};
    QV_TRY(from_db(db_.execute("UPDATE doc_types SET recurring_next = ?2 WHERE id = ?1", t.id,
                               t.recurring->next_run_date)));
    return {};
  }

  // Each imported type's counter, now that the import's documents are
  // stored: past every number of its current series the profile holds,
  // whatever the numbering chosen (numbering/import_counter.h).
  ImportResult<void> counters() {
    std::map<std::string, std::map<std::string, HeldNumbers, std::less<>>, std::less<>> held;
    for (const TypeCounterAfter& t : counters_) {
      auto numbers = held.find(t.profile_id);
      if (numbers == held.end()) {
        QV_ASSIGN_OR_RETURN(auto of_profile, from_db(held_numbers_by_type(db_, t.profile_id)));
        numbers = held.emplace(t.profile_id, std::move(of_profile)).first;
      }
      const auto of_type = numbers->second.find(t.id);
      const TypeCounter after = counter_after_import(t.device, t.pack, t.after_max, t.reset_yearly,
                                                     of_type != numbers->second.end() ? of_type->second : HeldNumbers{});
      QV_TRY(from_db(update_doc_type_counter(db_, t.id, after.next_number, after.last_alloc_year)));
    }
    return {};
  }

  // What the other copy deleted after its last edit here goes here too,
  // as its delete command would have done it, remembered with the other
  // copy's time.
  ImportResult<void> removals() {
    for (const DeletionPlan::Removal& r : deletions_.removals()) {
      switch (r.kind) {
        case DeletedKind::document: QV_TRY(from_db(delete_draft_document_at(db_, r.id, r.deleted_at))); break;
        case DeletedKind::payment: QV_TRY(from_db(delete_payment_row_at(db_, r.id, r.deleted_at))); break;
        case DeletedKind::catalog_line: QV_TRY(from_db(delete_catalog_line_row_at(db_, r.id, r.deleted_at))); break;
        case DeletedKind::signer: QV_TRY(from_db(delete_signer_row_at(db_, r.id, r.deleted_at))); break;
      }
      ++s_.records_removed;
    }
    for (const ImportDeletionEntry& e : deletions_.entries()) {
      if (e.outcome == DeletionOutcome::left_out) ++s_.records_left_out;
    }
    s_.deletions = deletions_.entries();
    return {};
  }

  ImportResult<void> catalog() {
    for (const CatalogLine& l : pack_.catalog) {
      if (deletions_.leaves_out(DeletedKind::catalog_line, l.id)) continue;
      QV_ASSIGN_OR_RETURN(const RecordMet met,
                          meeting_.meet(EditedTable::catalog_lines, record_kinds::kCatalogLine, l.id,
                                        [&] { return same_catalog_line_here(db_, l); }));
      if (met.how == RecordMeeting::kept || met.how == RecordMeeting::unchanged) {
        ++(met.how == RecordMeeting::kept ? s_.catalog_lines_kept : s_.records_unchanged);
        continue;
      }
      QV_ASSIGN_OR_RETURN(const bool replaced, from_db(write_catalog_line_row(db_, l, met.pack)));
      if (!replaced) QV_TRY(restore_created_at(EditedTable::catalog_lines, record_kinds::kCatalogLine, l.id));
      ++(replaced ? s_.catalog_lines_replaced : s_.catalog_lines_inserted);
    }
    return {};
  }

  // Stores the pack's image `asset_id` as a new asset row of `profile_id`.
  ImportResult<void> insert_pack_image(std::string_view asset_id, std::string_view profile_id,
                                       std::string_view kind) {
    const auto decoded = images_.find(std::string(asset_id));
    QV_CHECK(decoded != images_.end());
    if (!decoded->second) return unexpected(decoded->second.error());
    const NormalisedImage& image = *decoded->second;
    AssetRow row;
    row.id = std::string(asset_id);
    row.profile_id = std::string(profile_id);
    row.kind = std::string(kind);
    row.bytes = image.bytes;
    row.mime = image.mime;
    row.w = image.w;
    row.h = image.h;
    QV_TRY(from_db(insert_asset_row(db_, row, now_)));
    ++s_.assets_inserted;
    return {};
  }

  ImportResult<void> marks() {
    for (const MarkRef& m : pack_.marks) {
      // A mark of a profile the pack does not carry would change a profile
      // that the user did not bring.
      if (!pack_profiles_.contains(m.profile_id)) continue;
      // The letterhead of a profile kept as edited here stays as it is.
      if (kept_profiles_.contains(m.profile_id)) continue;
      if (!pack_.assets.contains(m.asset_id)) continue;
      QV_ASSIGN_OR_RETURN(const bool there, exists(PackTable::assets, m.asset_id));
      if (!there) QV_TRY(insert_pack_image(m.asset_id, m.profile_id, m.kind));
      QV_TRY(from_db(upsert_profile_mark(db_, m.profile_id, m.kind, m.asset_id)));
    }
    return {};
  }

  ImportResult<void> signers() {
    for (const Signer& signer : pack_.signers) {
      if (!pack_profiles_.contains(signer.profile_id) || deletions_.leaves_out(DeletedKind::signer, signer.id)) continue;
      QV_ASSIGN_OR_RETURN(const RecordMet met, meeting_.meet(EditedTable::signers, record_kinds::kSigner, signer.id,
                                                             [&] { return same_signer_here(db_, signer); }));
      if (met.how == RecordMeeting::kept || met.how == RecordMeeting::unchanged) {
        ++(met.how == RecordMeeting::kept ? s_.signers_kept : s_.records_unchanged);
        continue;
      }
      std::optional<std::string> asset_id;
      if (signer.asset_id) {
        QV_ASSIGN_OR_RETURN(const bool there, exists(PackTable::assets, *signer.asset_id));
        if (there) {
          asset_id = signer.asset_id;
        } else if (pack_.assets.contains(*signer.asset_id)) {
          QV_TRY(insert_pack_image(*signer.asset_id, signer.profile_id, mark_kinds::kSignature));
          asset_id = signer.asset_id;
        }
      }
      QV_TRY(from_db(db_.execute(
          "INSERT INTO signers (id, profile_id, name, title, asset_id, sort_order, created_at, updated_at, edited_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
          "title = excluded.title, asset_id = excluded.asset_id, sort_order = excluded.sort_order, "
          "updated_at = excluded.updated_at, edited_at = excluded.edited_at",
          signer.id, signer.profile_id, signer.name, signer.title, asset_id, signer.sort_order, now_,
          met.pack)));
      if (met.how == RecordMeeting::absent) QV_TRY(restore_created_at(EditedTable::signers, record_kinds::kSigner, signer.id));
    }
    return {};
  }

  ImportResult<void> signature_marks() {
    for (const Profile& p : pack_.profiles) {
      const bool has_signer = std::any_of(pack_.signers.begin(), pack_.signers.end(),
                                          [&](const Signer& s) { return s.profile_id == p.id; });
      if (has_signer) {
        // The mark follows the default signer, whichever signers stood.
        QV_TRY(from_db(sync_profile_signature_mark(db_, p.id)));
        continue;
      }
      if (kept_profiles_.contains(p.id)) continue;
      const auto mark = std::find_if(pack_.marks.begin(), pack_.marks.end(), [&](const MarkRef& m) {
        return m.profile_id == p.id && m.kind == mark_kinds::kSignature;
      });
      if (mark == pack_.marks.end()) continue;
      QV_ASSIGN_OR_RETURN(const bool there, exists(PackTable::assets, mark->asset_id));
      if (there) QV_TRY(from_db(insert_signer_for_signature(db_, p.id, mark->asset_id, now_, exported_at_)));
    }
    return {};
  }

  ImportResult<void> check_codes() {
    for (const CheckCodeSecret& c : pack_.check_codes) {
      if (!pack_profiles_.contains(c.profile_id) || !is_secret_hex(c.secret_hex)) continue;
      QV_TRY(from_db(insert_setting_if_absent(db_, check_code_secret_key(c.profile_id), lower_ascii(c.secret_hex))));
    }
    return {};
  }

  ImportResult<void> parties() {
    for (const Party& p : pack_.parties) {
      // A pack without the parties' edit times leaves a party here as it is.
      if (!meeting_.carries_times()) {
        QV_ASSIGN_OR_RETURN(const bool there, exists(PackTable::counterparties, p.id));
        if (there) {
          ++s_.parties_already_present;
        } else {
          QV_TRY(from_db(insert_party_row(db_, p, now_, exported_at_)));
          ++s_.parties_inserted;
        }
        continue;
      }
      QV_ASSIGN_OR_RETURN(const RecordMet met, meeting_.meet(EditedTable::counterparties, record_kinds::kParty, p.id,
                                                             [&] { return same_party_here(db_, p); }));
      switch (met.how) {
        case RecordMeeting::absent:
          QV_TRY(from_db(insert_party_row(db_, p, now_, met.pack)));
          QV_TRY(restore_created_at(EditedTable::counterparties, record_kinds::kParty, p.id));
          ++s_.parties_inserted;
          break;
        case RecordMeeting::replaced:
          QV_TRY(from_db(write_party_row(db_, p, met.pack)));
          ++s_.parties_already_present;
          ++s_.parties_replaced;
          break;
        case RecordMeeting::kept:
          ++s_.parties_already_present;
          ++s_.parties_kept;
          break;
        case RecordMeeting::unchanged:
          ++s_.parties_already_present;
          ++s_.records_unchanged;
          break;
      }
    }
    return {};
  }

  // The profile of an imported document, read once per profile.
  ImportResult<const Profile*> profile_of(const std::string& id) {
    if (const auto it = profiles_.find(id); it != profiles_.end()) return &it->second;
    QV_ASSIGN_OR_RETURN(Profile p, from_db(select_profile_by_id(db_, id)));
    return &profiles_.emplace(id, std::move(p)).first->second;
  }

  // The stored PDF a replaced copy had here, by its digest and path.
  struct EarlierPdf {
    std::string sha256;
    std::string path;
  };

  // Stores the document's PDF from the pack. A copy that replaces one whose
  // stored PDF holds the same bytes keeps that file where it is; otherwise
  // the file is written afresh (an earlier file of a replaced copy stays
  // where it was: the import never removes a file it did not write).
  ImportResult<void> write_pdf(const Document& doc, const PackEntry& entry, const std::optional<EarlierPdf>& earlier) {
    if (earlier) {
      // The bytes are known to be the same only once they are read: the
      // stored copy is written on the way, and a digest that differs writes
      // it again beside a file of its own.
      QV_ASSIGN_OR_RETURN(StoredPdfWriter stored, from_db(StoredPdfWriter::open(db_, doc.id, entry.size)));
      Sha256 digest;
      QV_TRY(stream_pdf_member(entry, stored, digest));
      const std::string sha256 = digest_hex(digest.finish());
      if (sha256 == earlier->sha256) {
        QV_TRY(from_db(stored.finish(sha256, earlier->path)));
        return {};
      }
    }
    auto folder = folders_.find(doc.profile_id);
    if (folder == folders_.end()) {
      QV_ASSIGN_OR_RETURN(const Profile* profile, profile_of(doc.profile_id));
      auto made = ensure_profile_docs_folder(files_, docs_root_, profile_folder_name(*profile));
      if (!made) return unexpected(ImportError::io(made.error()));
      folder = folders_.emplace(doc.profile_id, std::move(made).value()).first;
    }
    // The member goes a piece at a time, through one buffer, into its hidden
    // file and its stored copy, hashed on the way: a PDF of any size costs
    // the buffer, never its own size.
    QV_ASSIGN_OR_RETURN(PackMemberReader member, open_pack_member(pack_, entry));
    QV_ASSIGN_OR_RETURN(StoredPdfWriter stored, from_db(StoredPdfWriter::open(db_, doc.id, entry.size)));
    pdf_buffer_.resize(kPdfPiece);
    Sha256 digest;
    std::optional<ImportError> failed;
    const auto next = [&](std::span<const std::uint8_t>& piece) {
      ImportResult<std::size_t> n = member.read(pdf_buffer_);
      if (!n) {
        failed = std::move(n).error();
        return false;
      }
      piece = std::span(pdf_buffer_).first(*n);
      if (auto kept = stored.write(piece); !kept) {
        failed = ImportError::db(std::move(kept).error());
        return false;
      }
      digest.update(piece);
      return true;
    };
    // The names come from pdf_temporary_name and build_pdf_file_name alone,
    // which make the id and the number text safe: a number like "../../x"
    // stays inside the folder. The row names the final path, which the file
    // gets only after the commit.
    auto path =
        pdf_files_.write_streamed(folder->second, doc.id, doc.number_text.value_or(""), doc.party.name, next);
    if (failed) return unexpected(std::move(*failed));
    if (!path) return unexpected(ImportError::io(path.error()));
    QV_TRY(from_db(stored.finish(digest_hex(digest.finish()), path_to_text(*path))));
    QV_TRY(from_db(record_pdf_move(db_, doc.id)));
    ++s_.pdfs_written;
    return {};
  }

  // Reads a PDF member whole through the one buffer into `stored` and
  // `digest`.
  ImportResult<void> stream_pdf_member(const PackEntry& entry, StoredPdfWriter& stored, Sha256& digest) {
    QV_ASSIGN_OR_RETURN(PackMemberReader member, open_pack_member(pack_, entry));
    pdf_buffer_.resize(kPdfPiece);
    for (;;) {
      QV_ASSIGN_OR_RETURN(const std::size_t n, member.read(pdf_buffer_));
      if (n == 0) return {};
      const auto piece = std::span<const std::uint8_t>(pdf_buffer_).first(n);
      QV_TRY(from_db(stored.write(piece)));
      digest.update(piece);
    }
  }

  // How much of a PDF member is held at a time.
  static constexpr std::size_t kPdfPiece = 1 << 20;

  // The statement in `slot`, prepared from `sql` the first time.
  ImportResult<Statement*> prepared(std::optional<Statement>& slot, std::string_view sql) {
    if (!slot) {
      QV_ASSIGN_OR_RETURN(Statement stmt, from_db(db_.prepare(sql)));
      slot = std::move(stmt);
    }
    return &*slot;
  }

  ImportResult<void> documents() {
    ImportDocumentClassifier classifier(pack_claim_of(pack_.documents));
    classifier.reserve(pack_.documents.size());
    pdf_files_.reserve(pack_.pdfs.size());
    std::uint64_t done = 0;
    QV_TRY(for_each_pack_document(pack_, [&](PackDocument&& doc) -> ImportResult<void> {
      const auto at = static_cast<std::uint32_t>(done);
      if (progress_) progress_(done, pack_.documents.size());
      ++done;
      if (deletions_.leaves_out(DeletedKind::document, doc.id)) return {};
      // A draft names no signer deleted here, as deleting one clears it
      // from the drafts here.
      if (doc.status == Status::draft && doc.signer_id && deletions_.leaves_out(DeletedKind::signer, *doc.signer_id)) {
        doc.signer_id.reset();
      }
      QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> stored, meeting_.stored_document(doc.id));
      const ImportDocumentClassifier::OnDevice on_device =
          on_device_of(stored, doc.status, doc.number_text, doc.edited_at, exported_at_);
      if (on_device == ImportDocumentClassifier::OnDevice::kept) {
        ++s_.documents_already_present;
        return {};
      }
      // The pack's copy is further along in the document's life: it takes
      // the place of this device's whole (the checks made sure no payment
      // here stands in its way), in one row written as a new one is.
      const bool replaced = on_device == ImportDocumentClassifier::OnDevice::replaced;
      std::optional<EarlierPdf> earlier;
      if (replaced) {
        QV_ASSIGN_OR_RETURN(const std::optional<std::string> sha, from_db(select_document_pdf_sha256(db_, doc.id)));
        QV_ASSIGN_OR_RETURN(const std::optional<std::string> path, from_db(select_document_pdf_path(db_, doc.id)));
        if (sha && path && stored->status != Status::draft) earlier = EarlierPdf{*sha, *path};
        QV_TRY(from_db(delete_document_for_import(db_, doc.id)));
      }
      std::optional<std::string> party_id;
      if (const std::optional<std::string_view> linked = pack_.document_parties.fields_of(doc.id)) {
        QV_ASSIGN_OR_RETURN(const bool party_there, exists(PackTable::counterparties, *linked));
        if (party_there) party_id = std::string(*linked);
      }
      bool taken = false;
      if (doc.number_text) {
        QV_ASSIGN_OR_RETURN(taken, meeting_.number_taken_by_other(doc.profile_id, *doc.number_text, doc.id));
      }
      const bool duplicate =
          classifier.classify(at, doc.profile_id, doc.number_text, on_device, taken) == ImportEntryStatus::duplicate;
      // The row is written once with all it gets. What is read on the way
      // (the type's prefix, the profile's tax mode) exists whenever the row
      // can be written, since the row names both; should a read fail, the
      // row's own failure comes first, as when these were written after it.
      ImportedDocumentColumns extra;
      extra.created_at = doc.created_at;
      extra.issued_at = doc.issued_at;
      ImportResult<std::optional<std::int64_t>> number = meeting_.number_of(doc.doc_type_id, doc.number_text,
                                                                            doc.issue_date);
      if (number) extra.number = *number;
      if (const auto source = pack_.document_recurring.fields_of(doc.id)) extra.recurring_source_id = *source;
      if (const auto reason = pack_.document_void_reasons.fields_of(doc.id)) extra.void_reason = *reason;
      std::optional<Totals> computed;
      ImportResult<void> profile_read;
      if (const auto packed = pack_.document_totals.fields_of(doc.id)) {
        computed = unpack_totals(*packed);
        extra.totals = &*computed;
      } else if (doc.status != Status::draft) {
        ImportResult<const Profile*> profile = profile_of(doc.profile_id);
        if (profile) {
          // Computed as issuing computes them; a document whose lines do not
          // compute stays without totals, as the import tolerates.
          auto totals = compute_totals(doc.lines, (*profile)->prices_include_tax ? PricesIncludeTax::Yes
                                                                                 : PricesIncludeTax::No);
          if (totals) computed = std::move(totals).value();
          if (computed) extra.totals = &*computed;
        } else {
          profile_read = unexpected(std::move(profile).error());
        }
      }
      // The import raises the flag; it never clears one the pack carries.
      doc.duplicate_flag = doc.duplicate_flag || duplicate;
      QV_ASSIGN_OR_RETURN(Statement* const insert, prepared(insert_document_, kInsertImportedDocumentSql));
      QV_TRY(from_db(insert_imported_document_row(
          *insert, doc, party_id ? std::optional<std::string_view>(*party_id) : std::nullopt, extra, now_)));
      if (duplicate) {
        ++s_.documents_duplicated;
      } else if (replaced) {
        ++s_.documents_updated;
      } else {
        ++s_.documents_inserted;
      }
      if (!number) return unexpected(std::move(number).error());
      QV_TRY(profile_read);
      if (doc.edited_at) {
        QV_TRY(from_db(set_document_edited_at(db_, doc.id, std::min(*doc.edited_at, exported_at_))));
      }
      if (const std::optional<PackEntry> pdf = pack_.pdfs.find(doc.id)) QV_TRY(write_pdf(doc, *pdf, earlier));
      return {};
    }));
    if (progress_) progress_(done, done);
    return {};
  }

  ImportResult<void> payments() {
    return for_each_pack_payment(pack_, [&](Payment&& p) -> ImportResult<void> {
      // Listed in the summary as left out: the copy here stays as it is.
      if (issued_twice_ids_.contains(p.document_id) || deletions_.leaves_out(DeletedKind::payment, p.id)) return {};
      QV_ASSIGN_OR_RETURN(const bool there, exists(PackTable::payments, p.id));
      if (there) {
        ++s_.payments_already_present;
      } else {
        QV_TRY(from_db(insert_payment_row(db_, p, now_)));
        QV_TRY(restore_created_at(EditedTable::payments, record_kinds::kPayment, p.id));
        ++s_.payments_inserted;
      }
      return {};
    });
  }

  // The recurring log of the pack's types: entries already here stay.
  ImportResult<void> recurring_log() {
    for (const RecurringLogEntry& e : pack_.recurring_log) QV_TRY(from_db(insert_recurring_log_row_if_absent(db_, e)));
    return {};
  }

  // A restore of a full pack is a backup this device has: the last backup
  // it shows is never earlier than the pack's day.
  ImportResult<void> last_export() {
    if (pack_.manifest.kind != pack::kKindPack) return {};
    const std::string day = today_iso_at(static_cast<std::time_t>(exported_at_));
    QV_ASSIGN_OR_RETURN(const std::optional<std::string> stored, from_db(get_setting(db_, setting_keys::kLastExportAt)));
    const std::optional<CalendarDate> was = stored ? read_iso_date(*stored) : std::nullopt;
    const std::optional<CalendarDate> now = read_iso_date(day);
    if (was && (!now || !(*was < *now))) return {};
    QV_TRY(from_db(upsert_setting(db_, setting_keys::kLastExportAt, day)));
    return {};
  }

  Connection& db_;
  platform::Files& files_;
  const fs::path& docs_root_;
  const PackContents& pack_;
  const PackImages& images_;
  const NumberingResolutions& resolutions_;
  const PackProgress& progress_;
  const std::int64_t now_;
  // When the pack was made: the edit time of what the import writes.
  const std::int64_t exported_at_;
  PackMeeting meeting_;
  std::unordered_set<std::string> pack_profiles_;
  std::unordered_set<std::string> issued_twice_ids_;
  DeletionPlan deletions_;
  // The pack's profiles kept as edited here: their marks stay too.
  std::unordered_set<std::string> kept_profiles_;
  // Each imported type's counter, set once the documents are stored.
  struct TypeCounterAfter {
    std::string id;
    std::string profile_id;
    std::optional<TypeCounter> device;  // none: the type is new here
    TypeCounter pack;
    bool after_max = false;
    bool reset_yearly = false;  // as the type stands after the import
  };
  std::vector<TypeCounterAfter> counters_;
  std::unordered_map<std::string, Profile> profiles_;
  // Each profile's documents folder, made once per run.
  std::unordered_map<std::string, fs::path> folders_;
  HiddenPdfFiles pdf_files_{files_};
  std::vector<std::uint8_t> pdf_buffer_;  // the piece of a PDF member being stored
  ImportSummary s_;
  std::array<std::optional<Statement>, 6> exists_;
  std::optional<Statement> insert_document_;
  std::optional<Statement> schedule_;
};

}  // namespace

std::optional<std::int64_t> read_export_time_at_most(PackContents& contents, std::int64_t now) {
  if (contents.manifest.exported_at <= now) return std::nullopt;
  const std::int64_t said = contents.manifest.exported_at;
  contents.manifest.exported_at = now;
  return said;
}

ImportResult<PreparedImport> prepare_import(platform::Files& files, const fs::path& path,
                                            const PackProgress& progress) {
  QV_ASSIGN_OR_RETURN(PackContents contents, read_pack(files, path, pack::kLimits, progress));
  PreparedImport prepared{.contents = std::move(contents), .images = {}};
  const PackContents& c = prepared.contents;
  std::unordered_set<std::string> carried;
  for (const Profile& p : c.profiles) carried.insert(p.id);
  std::vector<std::string> shown;
  if (!c.assets.empty()) {
    for (const MarkRef& m : c.marks) {
      if (carried.contains(m.profile_id)) shown.push_back(m.asset_id);
    }
  }
  if (!c.profiles.empty()) {
    for (const Signer& s : c.signers) {
      if (carried.contains(s.profile_id) && s.asset_id) shown.push_back(*s.asset_id);
    }
  }
  for (const std::string& id : shown) {
    const std::optional<PackEntry> entry = c.assets.find(id);
    if (!entry || prepared.images.contains(id)) continue;
    auto bytes = read_pack_member(c, *entry);
    if (!bytes) {
      prepared.images.emplace(id, unexpected(bytes.error()));
      continue;
    }
    auto image = normalise_pack_image(*bytes, WhiteTransparent::No);
    if (image) {
      prepared.images.emplace(id, std::move(image).value());
    } else {
      // Named, so that the user knows which of the pack's images it is.
      prepared.images.emplace(id, unexpected(ImportError::image("image " + id + ": " + image.error().text())));
    }
  }
  return prepared;
}

ImportResult<void> check_pack_images(Connection& db, const PackContents& c, const PackImages& images) {
  std::unordered_set<std::string> carried;
  for (const Profile& p : c.profiles) carried.insert(p.id);
  // The import stores an image only where no row has its id yet.
  const auto needed = [&](const std::string& asset_id) -> ImportResult<void> {
    const auto image = images.find(asset_id);
    if (image == images.end() || !refuses(PackCheckId::image_unreadable, ImageFacts{.decodes = image->second.has_value()})) {
      return {};
    }
    QV_ASSIGN_OR_RETURN(const bool there, from_db(row_exists_by_id(db, PackTable::assets, asset_id)));
    if (there) return {};
    return unexpected(image->second.error());
  };
  if (!c.assets.empty()) {
    for (const MarkRef& m : c.marks) {
      if (carried.contains(m.profile_id)) QV_TRY(needed(m.asset_id));
    }
  }
  for (const Signer& s : c.signers) {
    if (carried.contains(s.profile_id) && s.asset_id) QV_TRY(needed(*s.asset_id));
  }
  return {};
}

ImportResult<ImportSummary> apply_prepared_import(Connection& db, platform::Files& files, const fs::path& docs_root,
                                                  const PreparedImport& pack, const NumberingResolutions& resolutions,
                                                  const PackProgress& progress) {
  ImportRun run(db, files, docs_root, pack, resolutions, progress);
  const bool outermost = !db.in_transaction();
  auto savepoint = Savepoint::open(db);
  if (!savepoint) return unexpected(ImportError::db(DbError(std::move(savepoint).error())));
  ImportResult<ImportSummary> result = run.apply();
  // Every file is durable under its hidden name before the rows that name
  // it are.
  if (result) {
    if (auto synced = run.pdf_files().sync(); !synced) result = unexpected(ImportError::io(synced.error()));
  }
  if (result) {
    if (auto kept = savepoint->release(); !kept) {
      if (kept.error().commit_outcome_unknown) {
        // The rows may be stored: the hidden files stay, for the next start
        // to move or remove by what the database then holds.
        return unexpected(ImportError::db(DbError(std::move(kept).error())));
      }
      result = unexpected(ImportError::db(DbError(std::move(kept).error())));
    }
  }
  if (!result) {
    run.pdf_files().remove_all();
    (void)savepoint->rollback();
    if (db.in_transaction()) (void)db.execute("ROLLBACK");
    return result;
  }
  // Inside a caller's transaction the files keep their hidden names until
  // the next start, which finds them committed or not.
  if (outermost) (void)run.pdf_files().move_into_place(db);
  return result;
}

ImportResult<ImportSummary> apply_import(Connection& db, platform::Files& files, const fs::path& docs_root,
                                         const fs::path& path, const NumberingResolutions& resolutions) {
  QV_ASSIGN_OR_RETURN(const PreparedImport pack, prepare_import(files, path));
  return apply_prepared_import(db, files, docs_root, pack, resolutions);
}

std::string serialize_import_summary(const ImportSummary& summary) { return json::to_json(summary); }

std::optional<std::string> kept_next_run_date(const DocType& pack_type, const std::optional<std::string>& stored_next) {
  if (!pack_type.recurring || !stored_next) return std::nullopt;
  const std::optional<CalendarDate> stored = read_iso_date(*stored_next);
  const std::optional<CalendarDate> packed = read_iso_date(pack_type.recurring->next_run_date);
  if (!stored || !packed || !(*packed < *stored)) return std::nullopt;
  return *stored_next;
}

}  // namespace quorvane
