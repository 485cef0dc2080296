#include "batch/batch_issue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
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
    if (r) remember(path);
    return r;
  }
  platform::FileResult<void> write_atomic(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes) override {
    platform::FileResult<void> r = inner_.write_atomic(path, bytes);
    if (r) remember(path);
    return r;
  }
  platform::FileResult<void> move_new_sync_later(const std::filesystem::path& from,
                                                const std::filesystem::path& to) override {
    platform::FileResult<void> r = inner_.move_new_sync_later(from, to);
    if (r) forget(from);
    return r;
  }
  platform::FileResult<void> create_empty_synced(const std::filesystem::path& path) override {
    platform::FileResult<void> r = inner_.create_empty_synced(path);
    if (r) remember(path);
    return r;
  }
  platform::FileResult<platform::PendingSync> overwrite_sync_started(const std::filesystem::path& path,
                                                                   std::span<const std::uint8_t> bytes) override {
    return inner_.overwrite_sync_started(path, bytes);
  }
  platform::FileResult<void> move_new(const std::filesystem::path& from, const std::filesystem::path& to) override {
    platform::FileResult<void> r = inner_.move_new(from, to);
    if (r) forget(from);
    return r;
  }
  platform::FileResult<std::vector<std::string>> list_folder(const std::filesystem::path& path) override {
    return inner_.list_folder(path);
  }
  platform::FileResult<void> move_new_unsynced(const std::filesystem::path& from,
                                              const std::filesystem::path& to) override {
    platform::FileResult<void> r = inner_.move_new_unsynced(from, to);
    if (r) forget(from);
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
    if (r) forget(path);
    return r;
  }
  platform::FileResult<std::optional<platform::FileStat>> stat(const std::filesystem::path& path) override {
    return inner_.stat(path);
  }

  // Deletes every file created. Each removal is tried twice, so that one
  // passing failure does not leave a file behind; a file that still cannot
  // be removed is passed over (its row is undone either way).
  void delete_created() {
    std::vector<std::filesystem::path> paths;
    {
      std::lock_guard<std::mutex> lock(mu_);
      paths = created_;
    }
    for (const std::filesystem::path& path : paths) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        if (remove(path)) break;
      }
    }
  }

 private:
  void remember(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> lock(mu_);
    if (std::find(created_.begin(), created_.end(), path) == created_.end()) created_.push_back(path);
  }
  void forget(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase(created_, path);
  }

  platform::Files& inner_;
  // The hidden files of several rows are made at once, each on a thread of
  // its own.
  std::mutex mu_;
  std::vector<std::filesystem::path> created_;  // guarded by mu_
};

// Typesets the batch's documents on the helpers of an engine pool, one
// thread per helper, each taking the next job waiting; every other stage of
// a row stays on the caller's thread, in list order. A job's answer waits
// in its slot (the row's index) until the caller takes it.
class BatchTypesetter {
 public:
  BatchTypesetter(TypesettingWorld& world, std::size_t helpers) : world_(world), pool_(world, helpers) {
    for (std::size_t i = 0; i < pool_.size(); ++i) {
      try {
        threads_.emplace_back([this, i] { work(pool_.helper(i)); });
      } catch (const std::system_error&) {
        // Fewer threads than helpers: the jobs wait for those there are,
        // or, with none, are typeset by take() on the caller's thread.
        break;
      }
    }
  }

  ~BatchTypesetter() { stop(); }

  // Drops the jobs waiting and waits for those being typeset; after it no
  // job given is touched again.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  // `job` stays where it is, untouched by the caller, until take(slot).
  void submit(std::size_t slot, BatchIssueJob& job) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.emplace_back(slot, &job);
    }
    wake_.notify_one();
  }

  // The answer of the job given for `slot`, once it is typeset. A fatal
  // error of its typesetting leaves here, on the caller's thread.
  PdfStoreResult<TypesetPdf> take(std::size_t slot) {
    if (threads_.empty()) return run_next(slot, pool_.helper(0));
    std::unique_lock<std::mutex> lock(mu_);
    done_.wait(lock, [&] { return answers_.contains(slot); });
    Answer answer = std::move(answers_.at(slot));
    answers_.erase(slot);
    lock.unlock();
    if (answer.fatal) std::rethrow_exception(answer.fatal);
    return std::move(*answer.pdf);
  }

 private:
  struct Answer {
    std::optional<PdfStoreResult<TypesetPdf>> pdf;
    std::exception_ptr fatal;
  };

  static PdfStoreResult<TypesetPdf> typeset(TypesettingWorld& world, BatchIssueJob& job,
                                            const std::shared_ptr<EngineHost>& helper) {
    return typeset_issue_pdf(world, job.layout, job.view, job.images, job.info, "quorvane-" + job.document.id,
                             job.timestamp, helper);
  }

  // Typesets the job of `slot` on the caller's thread (when there are no
  // threads); the jobs are taken in the order they were given.
  PdfStoreResult<TypesetPdf> run_next(std::size_t slot, const std::shared_ptr<EngineHost>& helper) {
    if (queue_.empty() || queue_.front().first != slot) {
      return unexpected(PdfStoreError::message("the batch's typesetting lost a document"));
    }
    BatchIssueJob* job = queue_.front().second;
    queue_.pop_front();
    return typeset(world_, *job, helper);
  }

  void work(const std::shared_ptr<EngineHost>& helper) {
    for (;;) {
      std::pair<std::size_t, BatchIssueJob*> next;
      {
        std::unique_lock<std::mutex> lock(mu_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        next = queue_.front();
        queue_.pop_front();
      }
      Answer answer;
      try {
        answer.pdf = typeset(world_, *next.second, helper);
      } catch (...) {
        answer.fatal = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        answers_.emplace(next.first, std::move(answer));
      }
      done_.notify_all();
    }
  }

  TypesettingWorld& world_;
  EnginePool pool_;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable wake_;  // a job waits, or the threads are to stop
  std::condition_variable done_;  // an answer waits
  // State below is guarded by mu_.
  std::deque<std::pair<std::size_t, BatchIssueJob*>> queue_;
  std::map<std::size_t, Answer> answers_;
  bool stopping_ = false;
};

// Gives every committed file of the batch its name, each row's path
// following the name it got, then syncs the folders holding the names once.
// Nothing committed is undone by a file that cannot move: the warning says
// what failed. A file that could not be moved keeps its record, and the next
// start puts it in place; a file that moved has its record cleared, also
// when the folder's sync then failed, since the file is where its row says.
std::optional<std::string> place_batch_files(Connection& db, platform::Files& files,
                                             std::vector<PendingPdfFile>& pending,
                                             std::vector<BatchIssuedDocument>& documents) {
  std::optional<std::string> move_error;
  std::vector<std::string> unplaced;
  std::vector<std::string> placed_ids;
  std::vector<std::filesystem::path> folders;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    PdfStoreResult<std::filesystem::path> placed = move_pdf_into_place(db, files, pending[i], FolderSync::Caller);
    if (i < documents.size()) documents[i].pdf_path = placed ? *placed : pending[i].destination;
    if (!placed) {
      if (!move_error) move_error = placed.error().text();
      unplaced.push_back(pending[i].destination.filename().string());
      continue;
    }
    placed_ids.push_back(pending[i].document_id);
    std::filesystem::path folder = placed->parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  platform::FileResult<void> synced = folders.empty() ? platform::FileResult<void>{} : files.sync_paths(folders);
  clear_pdf_moves(db, placed_ids);
  if (move_error) return pdf_move_warning(*move_error, unplaced);
  // A file system that cannot sync has nothing to report.
  if (!synced && synced.error().code != std::errc::not_supported) {
    return pdf_folder_sync_warning(synced.error().text(), placed_ids.size());
  }
  return std::nullopt;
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
  QV_TRY(keep_receipt_rows_net(db, type->id, *view));
  QV_ASSIGN_OR_RETURN(const IssueMarks marks, load_document_marks(db, profile->id, signer_id, doc.layout));
  DbResult<std::optional<std::string>> code = preview_check_code(db, doc.layout, &doc);
  if (!code) return db_failure(std::move(code).error());
  // A row is previewed as it will be issued: its warnings are those of a
  // single issue, and a credit note a list makes is linked to nothing.
  QV_ASSIGN_OR_RETURN(const bool unlinked, attach_corrected_document(db, doc, *profile, *view));
  QV_ASSIGN_OR_RETURN(PreviewJob job, prepare_document_preview(db, world, profile->id, *view, doc.layout, marks,
                                                               *code, PreviewPages::First));
  job.empty_fields = EmptyFieldCheck::identity_fields;
  if (unlinked) job.findings.push_back({.code = LayoutIssueCode::unlinked_credit_note});
  return job;
}

namespace {

// What a batch issued before its one commit.
struct BatchIssued {
  std::vector<BatchIssuedDocument> documents;
  std::uint64_t warned = 0;
  // The files of the rows issued, in row order, under their hidden names
  // until the batch's one commit.
  std::vector<PendingPdfFile> pending;
  // The first failure in list order: its row number (from 1) and text.
  std::optional<std::pair<std::uint64_t, std::string>> failed;

  void fail(std::size_t row, const PdfStoreError& e) { failed.emplace(row + 1, e.text()); }
};

// The rows of one batch issued in list order inside its savepoint. Rows are
// begun (made a draft, stored, numbered) ahead of the one being finished, so
// that the pool always has documents to typeset; the numbers, files and rows
// still follow the list, and the first failure in list order is the one
// answered. The syncs of the files' bytes overlap, each waited for before
// the commit.
class BatchRowsRun {
 public:
  BatchRowsRun(Connection& db, const PdfStoreEnv& env, const std::filesystem::path& docs_root, const DocType& type,
               const std::vector<Party>& parties, const std::vector<BatchRow>& rows,
               const std::optional<std::string>& signer_id, const BatchDraftMaker& make_draft)
      : db_(db), env_(env), docs_root_(docs_root), type_(type), parties_(parties), rows_(rows),
        signer_id_(signer_id), make_draft_(make_draft) {}

  BatchIssued run() {
    // A helper's start costs about as much as typesetting ten documents,
    // so a short list does not start helpers it would not pay back.
    constexpr std::size_t kRowsPerHelper = 10;
    const std::size_t helpers = std::clamp<std::size_t>(rows_.size() / kRowsPerHelper, 1, engine_pool_size());
    const std::size_t ahead = 4 * helpers;
    BatchTypesetter typesetter(env_.world, helpers);  // goes before the jobs it typesets
    out_.documents.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size() && !out_.failed; ++i) {
      begin_rows_before(i + ahead, typesetter);
      if (i == next_) {
        // Every earlier row went through: this one could not be begun.
        out_.failed = std::move(failed_to_begin_);
        break;
      }
      if (!finish_row(i, typesetter)) break;
    }
    wait_every_sync();
    // The rows begun and not finished end here, their hidden files made,
    // so that an undo finds every file to delete.
    typesetter.stop();
    begun_.clear();
    return std::move(out_);
  }

 private:
  // Begins the rows up to `end` (not included) that are not begun yet,
  // until one cannot be.
  void begin_rows_before(std::size_t end, BatchTypesetter& typesetter) {
    while (!failed_to_begin_ && next_ < rows_.size() && next_ < end) {
      PdfStoreResult<std::unique_ptr<BatchIssueJob>> job = begin_row(next_);
      if (!job) {
        failed_to_begin_.emplace(next_ + 1, job.error().text());
        break;
      }
      typesetter.submit(next_, **job);
      begun_.push_back(std::move(job).value());
      ++next_;
    }
  }

  PdfStoreResult<std::unique_ptr<BatchIssueJob>> begin_row(std::size_t i) {
    QV_ASSIGN_OR_RETURN(Document draft, make_draft_(db_, type_.profile_id, type_.id));
    Document doc = apply_batch_row(std::move(draft), rows_[i]);
    doc.signer_id = signer_id_;
    const std::optional<std::string> party_id = find_batch_party_link(parties_, rows_[i].party_name);
    if (DbResult<void> stored = insert_document_row(db_, doc, party_id, now_unix_secs(db_)); !stored) {
      return unexpected(PdfStoreError::db(std::move(stored).error()));
    }
    QV_TRY(write_numbers_of_other_dates(doc.issue_date));
    QV_ASSIGN_OR_RETURN(BatchIssueJob job, begin_batch_issue(db_, env_, docs_root_, doc.id));
    return std::make_unique<BatchIssueJob>(std::move(job));
  }

  // The rows begun hold their numbers only once issued, which is safe
  // while they share one issue date (one prefix, one counter); before a row
  // of another date is numbered, which may read the rows for its number,
  // the rows begun are given theirs.
  PdfStoreResult<void> write_numbers_of_other_dates(std::string_view issue_date) {
    const bool other_date = std::any_of(begun_.begin(), begun_.end(), [&](const auto& job) {
      return job->unwritten_number && job->document.issue_date != issue_date;
    });
    if (!other_date) return {};
    for (const std::unique_ptr<BatchIssueJob>& job : begun_) QV_TRY(write_batch_number(db_, *job));
    return {};
  }

  // Finishes row `i`, the oldest begun: false when it failed, or when the
  // oldest file's sync it then waits for did.
  bool finish_row(std::size_t i, BatchTypesetter& typesetter) {
    BatchIssueJob& job = *begun_.front();
    PdfStoreResult<TypesetPdf> typeset = typesetter.take(i);
    if (!typeset) {
      out_.fail(i, typeset.error());
      return false;
    }
    PdfStoreResult<FinishedBatchIssue> finished =
        finish_batch_issue(db_, env_, job, std::move(typeset).value(), out_.pending);
    if (!finished) {
      out_.fail(i, finished.error());
      return false;
    }
    if (!finished->result.warnings.empty()) ++out_.warned;
    const Document& d = finished->result.document;
    out_.documents.push_back(BatchIssuedDocument{.document_id = d.id,
                                                 .number_text = d.number_text.value_or(std::string()),
                                                 .party_name = d.party.name,
                                                 .pdf_path = finished->result.pdf_path});
    syncs_.emplace_back(i, std::move(finished->sync));
    begun_.pop_front();
    constexpr std::size_t kSyncsAtOnce = 16;
    return syncs_.size() <= kSyncsAtOnce || wait_oldest_sync();
  }

  bool wait_oldest_sync() {
    std::pair<std::size_t, platform::PendingSync>& oldest = syncs_.front();
    platform::FileResult<void> synced = oldest.second.wait();
    const std::size_t row = oldest.first;
    syncs_.pop_front();
    if (!synced) out_.fail(row, PdfStoreError::io(std::move(synced).error()));
    return synced.has_value();
  }

  // An earlier row's file that did not reach the disk is the first failure
  // in list order.
  void wait_every_sync() {
    while (!syncs_.empty()) {
      const std::size_t row = syncs_.front().first;
      platform::FileResult<void> synced = syncs_.front().second.wait();
      syncs_.pop_front();
      if (!synced && (!out_.failed || out_.failed->first > row + 1)) {
        out_.failed.emplace(row + 1, PdfStoreError::io(std::move(synced).error()).text());
      }
    }
  }

  // Constant for the run.
  Connection& db_;
  const PdfStoreEnv& env_;  // the batch's, whose files an undo deletes
  const std::filesystem::path& docs_root_;
  const DocType& type_;
  const std::vector<Party>& parties_;
  const std::vector<BatchRow>& rows_;
  const std::optional<std::string>& signer_id_;
  const BatchDraftMaker& make_draft_;

  BatchIssued out_;
  std::deque<std::unique_ptr<BatchIssueJob>> begun_;  // rows [finished, next_) in list order
  std::deque<std::pair<std::size_t, platform::PendingSync>> syncs_;  // row index, its file's sync
  std::optional<std::pair<std::uint64_t, std::string>> failed_to_begin_;
  std::size_t next_ = 0;
};

// Ends a batch whose every row went through: its savepoint released and,
// when it began the transaction, its files put in place.
PdfStoreResult<BatchOutcome> commit_batch(Connection& db, platform::Files& real_files, BatchFiles& files,
                                          Savepoint& savepoint, bool began_transaction, BatchIssued issued) {
  SqlResult<void> released = savepoint.release();
  if (released) {
    // Inside a caller's transaction the files wait for its commit; the
    // next start puts them in place.
    if (!began_transaction) return BatchOutcome::issued(std::move(issued.documents), issued.warned, std::nullopt);
    std::optional<std::string> warning = place_batch_files(db, real_files, issued.pending, issued.documents);
    return BatchOutcome::issued(std::move(issued.documents), issued.warned, std::move(warning));
  }
  (void)savepoint.rollback();
  if (began_transaction && db.in_transaction()) (void)db.execute("ROLLBACK");
  // A commit whose outcome is unknown keeps the hidden files, for the
  // next start to move or remove by what the database then holds.
  if (!released.error().commit_outcome_unknown) files.delete_created();
  return sql_failure(std::move(released).error());
}

// Ends a batch that met a failure: nothing of it stays.
PdfStoreResult<BatchOutcome> undo_batch(Connection& db, BatchFiles& files, Savepoint& savepoint,
                                        bool began_transaction, std::pair<std::uint64_t, std::string> failed) {
  SqlResult<void> undone = savepoint.rollback();
  // The undo tries twice itself; when the savepoint began the transaction,
  // one more plain rollback keeps the connection from staying inside it.
  if (!undone && began_transaction && db.in_transaction()) (void)db.execute("ROLLBACK");
  files.delete_created();
  if (!undone) return sql_failure(std::move(undone).error());
  return BatchOutcome::rolled_back(failed.first, std::move(failed.second));
}

}  // namespace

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
  BatchIssued issued =
      BatchRowsRun(db, batch_env, docs_root, *type, *parties, rows, signer_id, make_draft).run();
  if (issued.failed) {
    std::pair<std::uint64_t, std::string> failed = std::move(*issued.failed);
    return undo_batch(db, files, *savepoint, began_transaction, std::move(failed));
  }
  return commit_batch(db, env.files, files, *savepoint, began_transaction, std::move(issued));
}

}  // namespace quorvane
