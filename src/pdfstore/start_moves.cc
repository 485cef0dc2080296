#include "pdfstore/start_moves.h"

#include <algorithm>
#include <functional>

#include "db/documents.h"
#include "db/settings.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/file_names.h"
#include "util/sha256.h"

namespace quorvane {

namespace {

namespace fs = std::filesystem;

// Whether `path` holds exactly `bytes`. A file that cannot be read counts as
// not holding them.
bool holds_bytes(platform::Files& files, const fs::path& path, std::span<const std::uint8_t> bytes) {
  platform::FileResult<platform::BoundedRead> read = files.read_bounded(path, bytes.size());
  return read && read->kind == platform::BoundedRead::Kind::Read &&
         std::equal(read->bytes.begin(), read->bytes.end(), bytes.begin(), bytes.end());
}

// The stored PDF of a document whose hidden file is gone (or short), once
// its bytes are known to be the ones issued. The next start trusts the
// hidden name and moves what it holds into place, so the bytes reach it
// whole or not at all: written and synced under a temporary name, renamed
// over it, the folder synced. A kill before the rename leaves that
// temporary, which the next start removes as any synced write's, and the
// move still recorded, so the file is written again.
std::optional<std::string> write_again(Connection& db, platform::Files& files, const std::string& id,
                                       const StoredPdf& pdf, const fs::path& hidden) {
  DbResult<std::optional<std::string>> digest = select_document_pdf_sha256(db, id);
  if (!digest) return digest.error().text();
  if (!*digest || **digest != sha256_hex(pdf.bytes)) {
    return std::string("the stored PDF does not match its SHA-256; the file is not written");
  }
  const fs::path folder = hidden.parent_path();
  if (auto made = files.create_folders(folder); !made) return made.error().text();
  if (auto written = files.write_atomic(hidden, pdf.bytes); !written) return written.error().text();
  // The rename itself must be durable before the record goes; the write
  // above does not report a folder that failed to sync.
  if (auto durable = files.sync_paths(std::span(&folder, 1)); !durable) return durable.error().text();
  return std::nullopt;
}

// Whether the hidden file of `id`, of `size` bytes, can be moved as it is: a
// build before the whole write above could leave it short. A document
// without stored bytes has nothing to compare with and is moved as found.
DbResult<bool> hidden_file_whole(Connection& db, const std::string& id, std::uint64_t size) {
  DbResult<std::optional<std::int64_t>> stored = select_document_pdf_size(db, id);
  if (!stored && stored.error().kind() == DbError::Kind::NotFound) return true;
  if (!stored) return unexpected(stored.error());
  return !*stored || static_cast<std::uint64_t>(**stored) == size;
}

}  // namespace

// The moves of one share whose files went to their names without a sync:
// their folders are synced once, then their records cleared together.
struct StartPdfMoves::ShareOfMoves {
  std::vector<std::string> placed_ids;
  std::vector<fs::path> folders;

  void add(const std::string& id, const fs::path& folder) {
    placed_ids.push_back(id);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // A sync that fails is not waited on: a move a crash then undoes leaves
  // the hidden file of an issued document, which the next start moves.
  void finish(Connection& db, platform::Files& files) {
    if (!folders.empty()) (void)files.sync_paths(folders);
    clear_pdf_moves(db, placed_ids);
    placed_ids.clear();
    folders.clear();
  }
};

namespace {

using ShareOfMoves = StartPdfMoves::ShareOfMoves;

// One recorded move: answers the failure's text, or nothing once the record
// is cleared (or, with `share`, handed to it to clear). The stored bytes are
// read only when the hidden file is gone: a move that a kill interrupted
// (the common case, by the thousand after a restore) is a rename.
std::optional<std::string> finish_recorded_move(Connection& db, platform::Files& files, const std::string& id,
                                                PdfRecovery& out, ShareOfMoves* share) {
  const std::string key = pdf_move_pending_key(id);
  const auto clear = [&]() -> std::optional<std::string> {
    if (DbResult<void> cleared = delete_setting(db, key); !cleared) return cleared.error().text();
    return std::nullopt;
  };
  DbResult<std::optional<std::string>> named = select_document_pdf_path(db, id);
  if (!named && named.error().kind() != DbError::Kind::NotFound) return named.error().text();
  // No issued document any more (or none with a path): nothing to put in
  // place.
  if (!named || !*named) return clear();
  const fs::path destination(**named);
  PendingPdfFile pending{id, destination.parent_path() / pdf_temporary_name(id), destination};
  auto hidden = files.stat(pending.temporary);
  if (!hidden) return hidden.error().text();
  if (*hidden) {
    DbResult<bool> whole = hidden_file_whole(db, id, (*hidden)->size);
    if (!whole) return whole.error().text();
    // Gone before it is written again, so that no instant leaves a short
    // file that a later start could take for the whole one.
    if (!*whole) {
      if (auto removed = files.remove(pending.temporary); !removed) return removed.error().text();
      hidden->reset();
    }
  }
  if (!*hidden) {
    DbResult<std::optional<StoredPdf>> stored = select_document_pdf(db, id);
    if (!stored && stored.error().kind() != DbError::Kind::NotFound) return stored.error().text();
    if (!stored || !*stored) return clear();
    if (holds_bytes(files, destination, (*stored)->bytes)) return clear();
    // The hidden file went (its folder removed, say) before the move.
    if (std::optional<std::string> failed = write_again(db, files, id, **stored, pending.temporary)) return failed;
    ++out.restored;
  }
  PdfStoreResult<fs::path> moved =
      move_pdf_into_place(db, files, pending, share != nullptr ? FolderSync::Caller : FolderSync::OwnThread);
  if (!moved) return moved.error().text();
  if (*hidden) ++out.moved;
  if (share == nullptr) return clear();
  share->add(id, moved->parent_path());
  return std::nullopt;
}

}  // namespace

StartPdfMoves::StartPdfMoves(Connection& db, platform::Files& files, const fs::path& docs_root) {
  DbResult<std::int64_t> recorded = count_setting_keys_with_prefix(db, setting_keys::kPdfMovePendingPrefix);
  if (recorded) {
    recorded_at_start_ = static_cast<std::uint64_t>(*recorded);
    total_ = recorded_at_start_;
  } else {
    recovery_.failures.push_back(recorded.error().text());
    records_done_ = true;
  }
  records_done_ = records_done_ || total_ == 0;

  const fs::path product = docs_root / kProductFolderName;
  auto present = files.stat(product);
  if (!present) {
    recovery_.failures.push_back(path_to_text(product) + ": " + present.error().text());
  } else if (*present && (*present)->kind == platform::FileKind::Directory) {
    auto folders = files.list_folder(product);
    if (!folders) recovery_.failures.push_back(path_to_text(product) + ": " + folders.error().text());
    for (const std::string& folder_name : folders ? *folders : std::vector<std::string>{}) {
      fs::path folder = product / folder_name;
      auto kind = files.stat(folder);
      if (!kind) {
        recovery_.failures.push_back(path_to_text(folder) + ": " + kind.error().text());
        continue;
      }
      if (!*kind || (*kind)->kind != platform::FileKind::Directory) continue;
      auto names = files.list_folder(folder);
      if (!names) {
        recovery_.failures.push_back(path_to_text(folder) + ": " + names.error().text());
        continue;
      }
      const auto at = static_cast<std::uint32_t>(folders_.size());
      bool any = false;
      for (std::string& name : *names) {
        if (!document_id_of_temporary(name) && !removable_temporary(name)) continue;
        found_.push_back(Found{.folder = at, .name = std::move(name)});
        any = true;
      }
      if (any) folders_.push_back(std::move(folder));
    }
  }
  total_ += found_.size();
  finished_.store(total_ == 0, std::memory_order_release);
}

void StartPdfMoves::finish_recorded(Connection& db, platform::Files& files, const std::string& id,
                                    ShareOfMoves* share) {
  // Still recorded: a command may have finished it first.
  DbResult<std::optional<std::string>> record = get_setting(db, pdf_move_pending_key(id));
  if (!record) {
    recovery_.failures.push_back(id + ": " + record.error().text());
    return;
  }
  if (!*record) return;
  ++done_;
  if (std::optional<std::string> failed = finish_recorded_move(db, files, id, recovery_, share)) {
    recovery_.failures.push_back(id + ": " + *failed);
  }
}

void StartPdfMoves::finish_found(Connection& db, platform::Files& files, const Found& found) {
  ++done_;
  const fs::path path = folders_[found.folder] / found.name;
  auto there = files.stat(path);
  if (!there) {
    recovery_.failures.push_back(path_to_text(path) + ": " + there.error().text());
    return;
  }
  if (!*there) return;  // gone since the start: put in place or removed by then
  if (const std::optional<std::string> id = document_id_of_temporary(found.name)) {
    DbResult<std::optional<StoredPdf>> stored = select_document_pdf(db, *id);
    if (!stored && stored.error().kind() != DbError::Kind::NotFound) {
      recovery_.failures.push_back(path_to_text(path) + ": " + stored.error().text());
      return;
    }
    if (stored && *stored) {
      if ((*there)->size != (*stored)->bytes.size()) {
        if (std::optional<std::string> failed = write_again(db, files, *id, **stored, path)) {
          recovery_.failures.push_back(path_to_text(path) + ": " + *failed);
          return;
        }
        ++recovery_.restored;
      }
      PendingPdfFile pending{*id, path, fs::path((*stored)->path)};
      PdfStoreResult<fs::path> moved = move_pdf_into_place(db, files, pending);
      if (moved) {
        ++recovery_.moved;
        clear_pdf_moves(db, std::span(&*id, 1));
      } else {
        recovery_.failures.push_back(path_to_text(path) + ": " + moved.error().text());
      }
      return;
    }
    // No such document, or a draft: its issue never committed.
  }
  platform::FileResult<bool> removed = files.remove(path);
  if (removed) {
    recovery_.removed += *removed ? 1 : 0;
  } else {
    recovery_.failures.push_back(path_to_text(path) + ": " + removed.error().text());
  }
}

bool StartPdfMoves::run_until(Connection& db, platform::Files& files, std::chrono::steady_clock::time_point until,
                              const std::function<bool()>& yield) {
  const auto share_over = [&] { return std::chrono::steady_clock::now() >= until || (yield && yield()); };
  // The renames of one part reach the disk with one sync of their folder,
  // and their records go in one transaction.
  constexpr std::size_t kRecordsAtOnce = 256;
  const std::string_view prefix = setting_keys::kPdfMovePendingPrefix;
  ShareOfMoves share;
  while (!records_done_) {
    DbResult<std::vector<std::string>> keys =
        select_setting_keys_with_prefix_after(db, prefix, last_key_, kRecordsAtOnce);
    if (!keys) {
      recovery_.failures.push_back(keys.error().text());
      records_done_ = true;
      break;
    }
    if (keys->size() < kRecordsAtOnce) records_done_ = true;
    bool out_of_time = false;
    for (std::string& key : *keys) {
      if (out_of_time) {
        records_done_ = false;  // what is left of this read is read again
        break;
      }
      finish_recorded(db, files, key.substr(prefix.size()), &share);
      last_key_ = std::move(key);
      out_of_time = share_over();
    }
    if (out_of_time) {
      share.finish(db, files);
      return pending_left();
    }
  }
  share.finish(db, files);
  while (next_found_ < found_.size()) {
    finish_found(db, files, found_[next_found_++]);
    if (share_over()) return pending_left();
  }
  return pending_left();
}

bool StartPdfMoves::pending_left() {
  const bool left = !records_done_ || next_found_ < found_.size();
  if (!left) finished_.store(true, std::memory_order_release);
  return left;
}

std::string StartPdfMoves::finish_for_path(Connection& db, platform::Files& files, std::string_view path) {
  if (!pending()) return std::string(path);
  DbResult<std::optional<std::string>> id = select_document_id_by_pdf_path(db, path);
  if (!id || !*id) return std::string(path);
  finish_recorded(db, files, **id, nullptr);
  DbResult<std::optional<std::string>> named = select_document_pdf_path(db, **id);
  if (named && *named) return std::move(**named);
  return std::string(path);
}

void StartPdfMoves::finish_for_document(Connection& db, platform::Files& files, std::string_view document_id) {
  if (pending()) finish_recorded(db, files, std::string(document_id), nullptr);
}

PdfRecovery finish_interrupted_pdf_files(Connection& db, platform::Files& files, const fs::path& docs_root) {
  StartPdfMoves moves(db, files, docs_root);
  (void)moves.run_until(db, files, std::chrono::steady_clock::time_point::max());
  return moves.recovery();
}

}  // namespace quorvane
