#include "batch/batch_issue.h"

#include <algorithm>
#include <span>
#include <utility>

#include "batch/batch_check.h"
#include "checkdoc/check_code.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/profiles.h"
#include "db/types.h"
#include "docview/build_view.h"
#include "pdfstore/issue_files.h"
#include "pdfstore/marks.h"
#include "pdfstore/preview.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

Unexpected<PdfStoreError> db_failure(DbError e) { return unexpected(PdfStoreError::db(std::move(e))); }
Unexpected<PdfStoreError> sql_failure(SqliteError e) { return db_failure(DbError(std::move(e))); }

// The file system as the batch's issues see it: every call goes to the
// real one, and each file created (and not removed or moved again) is
// remembered, so that undoing the batch deletes exactly the files it made
// (the hidden files of its issues), without asking the database, which may
// be what failed.
class BatchFiles final : public platform::Files {
 public:
  explicit BatchFiles(platform::Files& inner) : inner_(inner) {}

  const std::vector<std::filesystem::path>& created() const { return created_; }

  platform::FileResult<platform::BoundedRead> read_bounded(const std::filesystem::path& path,
                                                           std::size_t max_bytes) override {
    return inner_.read_bounded(path, max_bytes);
  }
  platform::FileResult<platform::BoundedRead> read_stream(const std::filesystem::path& path,
                                                          const platform::ChunkSink& sink) override {
    return inner_.read_stream(path, sink);
  }
  platform::FileResult<void> create_exclusive(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes) override {
    platform::FileResult<void> r = inner_.create_exclusive(path, bytes);
    if (r) created_.push_back(path);
    return r;
  }
  platform::FileResult<void> write_atomic(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes) override {
    platform::FileResult<void> r = inner_.write_atomic(path, bytes);
    if (r && std::find(created_.begin(), created_.end(), path) == created_.end()) created_.push_back(path);
    return r;
  }
  platform::FileResult<void> move_new_sync_later(const std::filesystem::path& from,
                                                const std::filesystem::path& to) override {
    platform::FileResult<void> r = inner_.move_new_sync_later(from, to);
    if (r) std::erase(created_, from);
    return r;
  }
  platform::FileResult<void> create_empty_synced(const std::filesystem::path& path) override {
    platform::FileResult<void> r = inner_.create_empty_synced(path);
    if (r && std::find(created_.begin(), created_.end(), path) == created_.end()) created_.push_back(path);
    return r;
  }
  platform::FileResult<platform::PendingSync> overwrite_sync_started(const std::filesystem::path& path,
                                                                   std::span<const std::uint8_t> bytes) override {
    return inner_.overwrite_sync_started(path, bytes);
  }
  platform::FileResult<void> move_new(const std::filesystem::path& from, const std::filesystem::path& to) override {
    platform::FileResult<void> r = inner_.move_new(from, to);
    if (r) std::erase(created_, from);
    return r;
  }
  platform::FileResult<std::vector<std::string>> list_folder(const std::filesystem::path& path) override {
    return inner_.list_folder(path);
  }
  platform::FileResult<void> move_new_unsynced(const std::filesystem::path& from,
                                              const std::filesystem::path& to) override {
    platform::FileResult<void> r = inner_.move_new_unsynced(from, to);
    if (r) std::erase(created_, from);
    return r;
  }
  platform::FileResult<void> sync_paths(std::span<const std::filesystem::path> paths) override {
    return inner_.sync_paths(paths);
  }
  platform::FileResult<void> create_folders(const std::filesystem::path& path) override {
    return inner_.create_folders(path);
  }
  platform::FileResult<bool> remove(const std::filesystem::path& path) override {
    platform::FileResult<bool> r = inner_.remove(path);
    if (r) std::erase(created_, path);
    return r;
  }
  platform::FileResult<std::optional<platform::FileStat>> stat(const std::filesystem::path& path) override {
    return inner_.stat(path);
  }

  // Deletes every file created. Each removal is tried twice, so that one
  // passing failure does not leave a file behind; a file that still cannot
  // be removed is passed over (its row is undone either way).
  void delete_created() {
    const std::vector<std::filesystem::path> paths = created_;
    for (const std::filesystem::path& path : paths) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        if (remove(path)) break;
      }
    }
  }

 private:
  platform::Files& inner_;
  std::vector<std::filesystem::path> created_;
};

// Gives every committed file of the batch its name, each row's path
// following the name it got. Nothing committed is undone by a file that
// cannot move: the warning names the first failure and the file waits for
// the next start.
std::optional<std::string> place_batch_files(Connection& db, platform::Files& files,
                                             std::vector<PendingPdfFile>& pending,
                                             std::vector<BatchIssuedDocument>& documents) {
  std::optional<std::string> warning;
  std::vector<std::string> placed_ids;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    PdfStoreResult<std::filesystem::path> placed = move_pdf_into_place(db, files, pending[i]);
    if (i < documents.size()) documents[i].pdf_path = placed ? *placed : pending[i].destination;
    if (placed) placed_ids.push_back(pending[i].document_id);
    if (!placed && !warning) warning = pdf_move_warning(placed.error().text());
  }
  clear_pdf_moves(db, placed_ids);
  return warning;
}

// The name a party is matched by: trimmed and lower-cased.
std::string party_key(std::string_view name) { return lower_case_full(trim_unicode_space(name)); }

}  // namespace

Document apply_batch_row(Document draft, const BatchRow& row) {
  draft.party = PartySnap{};
  draft.party.name = batch_text(row.party_name).value_or(std::string());
  draft.party.address = batch_text(row.party_address);
  draft.party.email = batch_text(row.party_email);
  draft.party.phone = batch_text(row.party_phone);
  draft.party.tax_id = batch_text(row.party_tax_id);
  draft.reference = batch_text(row.reference);
  if (std::optional<std::string> date = batch_text(row.issue_date)) draft.issue_date = std::move(*date);
  draft.due_date = batch_text(row.due_date);
  draft.valid_until = batch_text(row.valid_until);
  if (std::optional<std::string> notes = batch_text(row.notes)) draft.notes = std::move(notes);
  return draft;
}

std::optional<std::string> find_batch_party_link(const std::vector<Party>& parties,
                                                 const std::optional<std::string>& party_name) {
  const std::optional<std::string> name = batch_text(party_name);
  if (!name) return std::nullopt;
  const std::string key = party_key(*name);
  std::optional<std::string> found;
  for (const Party& party : parties) {
    if (party.archived || party_key(party.name) != key) continue;
    if (found) return std::nullopt;
    found = party.id;
  }
  return found;
}

PdfStoreResult<PreviewResult> preview_batch_document(Connection& db, TypesettingWorld& world,
                                                     std::string_view type_id, const BatchRow& row,
                                                     const std::optional<std::string>& signer_id,
                                                     const BatchDraftMaker& make_draft) {
  QV_ASSIGN_OR_RETURN(const PreviewJob job, prepare_batch_preview(db, world, type_id, row, signer_id, make_draft));
  return typeset_preview(world, job);
}

PdfStoreResult<PreviewJob> prepare_batch_preview(Connection& db, TypesettingWorld& world, std::string_view type_id,
                                                 const BatchRow& row, const std::optional<std::string>& signer_id,
                                                 const BatchDraftMaker& make_draft) {
  DbResult<DocType> type = select_doc_type_by_id(db, type_id);
  if (!type) return db_failure(std::move(type).error());
  DbResult<Profile> profile = select_profile_by_id(db, type->profile_id);
  if (!profile) return db_failure(std::move(profile).error());
  QV_ASSIGN_OR_RETURN(Document draft, make_draft(db, profile->id, type->id));
  const Document doc = apply_batch_row(std::move(draft), row);
  MoneyResult<DocumentView> view = build_document_view(*profile, *type, doc);
  if (!view) return unexpected(PdfStoreError::money(std::move(view).error()));
  QV_ASSIGN_OR_RETURN(const IssueMarks marks, load_profile_marks(db, profile->id, signer_id));
  DbResult<std::optional<std::string>> code = preview_check_code(db, doc.layout, &doc);
  if (!code) return db_failure(std::move(code).error());
  return prepare_document_preview(db, world, profile->id, *view, doc.layout, marks, *code, PreviewPages::First);
}

PdfStoreResult<BatchOutcome> issue_batch_rows(Connection& db, const PdfStoreEnv& env,
                                              const std::filesystem::path& docs_root, std::string_view type_id,
                                              const std::vector<BatchRow>& rows,
                                              const std::optional<std::string>& signer_id,
                                              const BatchDraftMaker& make_draft) {
  if (std::vector<BatchProblem> problems = check_batch_rows(rows); !problems.empty()) {
    return BatchOutcome::refused(std::move(problems));
  }
  DbResult<DocType> type = select_doc_type_by_id(db, type_id);
  if (!type) return db_failure(std::move(type).error());
  DbResult<std::vector<Party>> parties = select_parties_by_profile(db, type->profile_id, false);
  if (!parties) return db_failure(std::move(parties).error());

  const bool began_transaction = !db.in_transaction();
  SqlResult<Savepoint> savepoint = Savepoint::open(db, kBatchSavepointName);
  if (!savepoint) return sql_failure(std::move(savepoint).error());

  BatchFiles files(env.files);
  const PdfStoreEnv batch_env{.files = files, .world = env.world};
  std::vector<BatchIssuedDocument> documents;
  documents.reserve(rows.size());
  std::uint64_t warned = 0;
  std::optional<std::pair<std::uint64_t, std::string>> failed;
  // The files of the rows issued, in row order, under their hidden names
  // until the batch's one commit.
  std::vector<PendingPdfFile> pending;

  for (std::size_t i = 0; i < rows.size() && !failed; ++i) {
    const auto fail = [&](const PdfStoreError& e) { failed.emplace(i + 1, e.text()); };
    PdfStoreResult<Document> draft = make_draft(db, type->profile_id, type->id);
    if (!draft) {
      fail(draft.error());
      break;
    }
    Document doc = apply_batch_row(std::move(draft).value(), rows[i]);
    doc.signer_id = signer_id;
    const std::optional<std::string> party_id = find_batch_party_link(*parties, rows[i].party_name);
    if (DbResult<void> stored = insert_document_row(db, doc, party_id, now_unix_secs(db)); !stored) {
      fail(PdfStoreError::db(std::move(stored).error()));
      break;
    }
    PdfStoreResult<IssueResult> issued = issue_draft_document(db, batch_env, docs_root, doc.id, &pending);
    if (!issued) {
      fail(issued.error());
      break;
    }
    if (!issued->warnings.empty()) ++warned;
    documents.push_back(BatchIssuedDocument{.document_id = issued->document.id,
                                            .number_text = issued->document.number_text.value_or(std::string()),
                                            .party_name = issued->document.party.name,
                                            .pdf_path = issued->pdf_path});
  }

  if (!failed) {
    SqlResult<void> released = savepoint->release();
    if (released) {
      // Inside a caller's transaction the files wait for its commit; the
      // next start puts them in place.
      if (!began_transaction) return BatchOutcome::issued(std::move(documents), warned, std::nullopt);
      std::optional<std::string> warning = place_batch_files(db, env.files, pending, documents);
      return BatchOutcome::issued(std::move(documents), warned, std::move(warning));
    }
    (void)savepoint->rollback();
    if (began_transaction && db.in_transaction()) (void)db.execute("ROLLBACK");
    // A commit whose outcome is unknown keeps the hidden files, for the
    // next start to move or remove by what the database then holds.
    if (!released.error().commit_outcome_unknown) files.delete_created();
    return sql_failure(std::move(released).error());
  }

  SqlResult<void> undone = savepoint->rollback();
  // The undo tries twice itself; when the savepoint began the transaction,
  // one more plain rollback keeps the connection from staying inside it.
  if (!undone && began_transaction && db.in_transaction()) (void)db.execute("ROLLBACK");
  files.delete_created();
  if (!undone) return sql_failure(std::move(undone).error());
  return BatchOutcome::rolled_back(failed->first, std::move(failed->second));
}

}  // namespace quorvane
