#include "pdfstore/issue_files.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "db/documents.h"
#include "db/settings.h"
#include "pdfstore/docs_folder.h"
#include "util/sha256.h"
#include "util/uuid.h"
#include "util/varint.h"

namespace quorvane {

namespace {

namespace fs = std::filesystem;

// True when `candidate` holds exactly the bytes of `temporary`: the same
// file under two names, which a move by link and unlink leaves when a crash
// comes between the two. A file that cannot be read fails the question, so
// that a copy is never made of a file that may already have its name.
platform::FileResult<bool> holds_same_file(platform::Files& files, const fs::path& temporary,
                                           const fs::path& candidate) {
  QV_ASSIGN_OR_RETURN(const std::optional<platform::FileStat> ours, files.stat(temporary));
  if (!ours) return unexpected(platform::FileError{std::make_error_code(std::errc::no_such_file_or_directory), temporary});
  const auto limit = static_cast<std::size_t>(ours->size);
  QV_ASSIGN_OR_RETURN(const platform::BoundedRead theirs, files.read_bounded(candidate, limit));
  if (theirs.kind != platform::BoundedRead::Kind::Read) return false;
  QV_ASSIGN_OR_RETURN(const platform::BoundedRead mine, files.read_bounded(temporary, limit));
  return mine.kind == platform::BoundedRead::Kind::Read && theirs.bytes == mine.bytes;
}

}  // namespace

DbResult<void> record_pdf_move(Connection& db, std::string_view document_id) {
  return upsert_setting(db, pdf_move_pending_key(document_id), "1");
}

void clear_pdf_moves(Connection& db, std::span<const std::string> document_ids) {
  if (document_ids.empty()) return;
  if (document_ids.size() == 1) {
    (void)delete_setting(db, pdf_move_pending_key(document_ids.front()));
    return;
  }
  SqlResult<Savepoint> savepoint = Savepoint::open(db);
  if (!savepoint) return;
  for (const std::string& id : document_ids) {
    if (!delete_setting(db, pdf_move_pending_key(id))) return;  // the savepoint undoes the rest
  }
  (void)savepoint->release();
}

namespace {

// A document id: a UUID (every id this program makes) as 1 and its 16
// bytes, any other after its length doubled.
void append_id(ChunkedBytes& out, std::string_view id) {
  if (const std::optional<UuidBytes> uuid = uuid_bytes(id)) {
    append_varint(out, 1);
    out.append(std::string_view(reinterpret_cast<const char*>(uuid->data()), uuid->size()));
    return;
  }
  append_varint(out, std::uint64_t{id.size()} << 1);
  out.append(id);
}

// The id append_id wrote at the start of `in`, which then no longer holds
// it.
std::string take_id(std::string_view& in) {
  const std::uint64_t head = take_varint(in);
  const std::size_t n = head == 1 ? 16 : static_cast<std::size_t>(head >> 1);
  QV_CHECK(n <= in.size());
  std::string id;
  if (head == 1) {
    id.assign(kUuidTextSize, '-');
    write_uuid_text(std::span<const std::uint8_t, 16>(reinterpret_cast<const std::uint8_t*>(in.data()), 16), id.data());
  } else {
    id.assign(in.substr(0, n));
  }
  in.remove_prefix(n);
  return id;
}

}  // namespace

namespace {

std::uint64_t held_hash(std::uint64_t hash) { return hash == 0 ? 1 : hash; }
constexpr auto kHashOfHeld = [](std::uint64_t held) { return held; };

}  // namespace

bool PlannedPdfNames::contains(std::uint64_t hash) const {
  if (hashes_.empty()) return false;
  const std::uint64_t held = held_hash(hash);
  return hashes_.held(hashes_.find(held, [held](std::uint64_t h) { return h == held; }));
}

void PlannedPdfNames::insert(std::uint64_t hash) {
  hashes_.reserve(0, kHashOfHeld);
  const std::uint64_t held = held_hash(hash);
  const std::size_t at = hashes_.find(held, [held](std::uint64_t h) { return h == held; });
  if (hashes_.held(at)) return;
  hashes_.put(at, held, held, kHashOfHeld);
}

void PlannedPdfNames::reserve(std::size_t names) { hashes_.reserve(names, kHashOfHeld); }

platform::FileResult<fs::path> plan_pdf_file_path(platform::Files& files, const fs::path& folder,
                                                  std::string_view number_text, std::string_view party_name,
                                                  PlannedPdfNames* claimed) {
  const std::string name = build_pdf_file_name(number_text, party_name);
  const std::string stem = name.substr(0, name.size() - kPdfExtension.size());
  std::optional<platform::FileResult<fs::path>> free =
      take_free_name(folder, stem, kPdfExtension, [&](const fs::path& candidate) -> std::optional<platform::FileResult<fs::path>> {
        const std::uint64_t planned = std::hash<std::string>{}(candidate.native());
        if (claimed != nullptr && claimed->contains(planned)) return std::nullopt;
        platform::FileResult<std::optional<platform::FileStat>> taken = files.stat(candidate);
        if (!taken) return unexpected(std::move(taken).error());
        if (*taken) return std::nullopt;
        if (claimed != nullptr) claimed->insert(planned);
        return candidate;
      });
  if (free) return std::move(*free);
  return unexpected(platform::FileError{std::make_error_code(std::errc::file_exists), folder / name});
}

PdfStoreResult<fs::path> move_pdf_into_place(Connection& db, platform::Files& files, PendingPdfFile& pending,
                                              FolderSync sync) {
  const fs::path first = pending.destination;
  const NumberedName base = split_numbered_file_name(first.filename().string());
  std::optional<PdfStoreResult<fs::path>> placed = take_free_name(
      first, base.stem, base.counter, kPdfExtension,
      [&](const fs::path& candidate) -> std::optional<PdfStoreResult<fs::path>> {
        if (candidate != pending.destination) {
          // The row names the new name before the file can be found there,
          // so a crash never leaves a final name that no row names.
          DbResult<void> renamed = update_document_pdf_path(db, pending.document_id, path_to_text(candidate));
          if (!renamed) return unexpected(PdfStoreError::db(std::move(renamed).error()));
          pending.destination = candidate;
        }
        // A move lost in a crash leaves the hidden file, which the next
        // start puts in place: the folder's sync need not be waited for.
        platform::FileResult<void> moved = sync == FolderSync::OwnThread
                                               ? files.move_new_sync_later(pending.temporary, candidate)
                                               : files.move_new_unsynced(pending.temporary, candidate);
        if (moved) return candidate;
        if (moved.error().code != std::errc::file_exists) return unexpected(PdfStoreError::io(std::move(moved).error()));
        platform::FileResult<bool> same = holds_same_file(files, pending.temporary, candidate);
        if (!same) return unexpected(PdfStoreError::io(std::move(same).error()));
        if (!*same) return std::nullopt;
        platform::FileResult<bool> removed = files.remove(pending.temporary);
        if (!removed) return unexpected(PdfStoreError::io(std::move(removed).error()));
        return candidate;
      });
  if (placed) return std::move(*placed);
  return unexpected(
      PdfStoreError::io(platform::FileError{std::make_error_code(std::errc::file_exists), pending.destination}));
}

platform::FileResult<fs::path> HiddenPdfFiles::write(const fs::path& folder, std::string_view document_id,
                                                    std::string_view number_text, std::string_view party_name,
                                                    std::span<const std::uint8_t> bytes) {
  return write_with(folder, document_id, number_text, party_name,
                    [&](const fs::path& temporary) { return files_.create_exclusive(temporary, bytes); });
}

platform::FileResult<fs::path> HiddenPdfFiles::write_streamed(const fs::path& folder, std::string_view document_id,
                                                             std::string_view number_text,
                                                             std::string_view party_name,
                                                             const platform::ChunkSource& next) {
  return write_with(folder, document_id, number_text, party_name,
                    [&](const fs::path& temporary) { return files_.create_exclusive_streamed(temporary, next); });
}

platform::FileResult<fs::path> HiddenPdfFiles::write_with(
    const fs::path& folder, std::string_view document_id, std::string_view number_text, std::string_view party_name,
    const std::function<platform::FileResult<void>(const fs::path&)>& create) {
  QV_ASSIGN_OR_RETURN(fs::path destination, plan_pdf_file_path(files_, folder, number_text, party_name, &claimed_));
  const fs::path temporary = folder / pdf_temporary_name(document_id);
  // A file under the hidden name is one a run that never committed left
  // (the document has no row yet), so it may go.
  QV_TRY(files_.remove(temporary));
  QV_TRY(create(temporary));
  auto known = std::find(folders_.begin(), folders_.end(), folder);
  if (known == folders_.end()) known = folders_.insert(folders_.end(), folder);
  // One record a file, read in the order written: its folder's place and
  // its document's id. Its final name is the row's, read again when it
  // moves.
  written_text_.start_run();
  append_varint(written_text_, static_cast<std::uint64_t>(known - folders_.begin()));
  append_id(written_text_, document_id);
  ++written_;
  return destination;
}

void HiddenPdfFiles::for_each_written(const std::function<void(const fs::path&, std::string&&)>& each) const {
  // Each record stands whole in one piece, the pieces in order.
  std::size_t piece = 0;
  std::string_view in;
  for (std::size_t i = 0; i < written_; ++i) {
    while (in.empty()) in = written_text_.pieces()[piece++];
    const auto folder = static_cast<std::size_t>(take_varint(in));
    each(folders_[folder], take_id(in));
  }
}

PdfStoreResult<PendingPdfFile> HiddenPdfFiles::pending_of(Connection& db, const fs::path& folder, std::string&& id) {
  fs::path temporary = folder / pdf_temporary_name(id);
  // The name within its folder that the committed row gives it: the one
  // write() planned, unless something changed it since.
  DbResult<std::optional<std::string>> named = select_document_pdf_path(db, id);
  if (!named) return unexpected(PdfStoreError::db(std::move(named).error()));
  if (!*named) {
    return unexpected(
        PdfStoreError::io(platform::FileError{std::make_error_code(std::errc::no_such_file_or_directory), temporary}));
  }
  return PendingPdfFile{.document_id = std::move(id),
                        .temporary = std::move(temporary),
                        .destination = folder / fs::path(**named).filename()};
}

platform::FileResult<void> HiddenPdfFiles::sync() {
  // The files' data first, a share at a time so that their paths are not
  // all made at once, then the folders holding their names.
  constexpr std::size_t kShare = 1024;
  std::vector<fs::path> paths;
  platform::FileResult<void> synced;
  for_each_written([&](const fs::path& folder, std::string&& id) {
    if (!synced) return;
    paths.push_back(folder / pdf_temporary_name(id));
    if (paths.size() == kShare) {
      synced = files_.sync_paths(paths);
      paths.clear();
    }
  });
  if (synced && !paths.empty()) synced = files_.sync_paths(paths);
  QV_TRY(synced);
  return files_.sync_paths(folders_);
}

std::optional<std::string> HiddenPdfFiles::move_into_place(Connection& db) {
  // The records are cleared a share at a time, each once its files' names
  // are durable, so a crash between the two finds the files in place and
  // clears the records then.
  constexpr std::size_t kShare = 8192;
  std::optional<std::string> first_failure;
  std::vector<std::string> placed_ids;
  const auto clear_placed = [&] {
    (void)files_.sync_paths(folders_);
    clear_pdf_moves(db, placed_ids);
    placed_ids.clear();
  };
  for_each_written([&](const fs::path& folder, std::string&& id) {
    PdfStoreResult<PendingPdfFile> pending = pending_of(db, folder, std::move(id));
    if (!pending) {
      if (!first_failure) first_failure = pending.error().text();
      return;
    }
    PendingPdfFile& p = *pending;
    PdfStoreResult<fs::path> placed = move_pdf_into_place(db, files_, p, FolderSync::Caller);
    if (placed) {
      placed_ids.push_back(std::move(p.document_id));
      if (placed_ids.size() == kShare) clear_placed();
    } else if (!first_failure) {
      first_failure = placed.error().text();
    }
  });
  clear_placed();
  return first_failure;
}

void HiddenPdfFiles::remove_all() {
  for_each_written(
      [&](const fs::path& folder, std::string&& id) { (void)files_.remove(folder / pdf_temporary_name(id)); });
  written_ = 0;
  written_text_.clear();
}

std::string pdf_move_warning(std::string_view error, std::span<const std::string> unplaced_file_names) {
  std::string text("stored; then: ");
  text.append(error);
  const std::size_t n = unplaced_file_names.size();
  text.append(n == 1 ? "; the PDF is kept with the document, and its file " : "; the PDFs are kept with the documents, and their files ");
  const std::size_t named = std::min(n, kNamedUnplacedFiles);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) text.append(i + 1 == named && named == n ? " and " : ", ");
    text.append(unplaced_file_names[i]);
  }
  if (named < n) text.append(" and ").append(std::to_string(n - named)).append(" more");
  text.append(" will be put in place at the next start that can write to the documents folder");
  return text;
}

std::string pdf_folder_sync_warning(std::string_view error, std::size_t placed_files) {
  std::string text(placed_files == 1 ? "stored and its file placed; then: " : "stored and the files placed; then: ");
  text.append(error).append(placed_files == 1 ? "; the file is in the documents folder but may not be on disk until "
                                                "the next sync"
                                              : "; the files are in the documents folder but may not be on disk "
                                                "until the next sync");
  return text;
}

}  // namespace quorvane
