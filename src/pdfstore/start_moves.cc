#include "pdfstore/start_moves.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "db/documents.h"
#include "db/settings.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/file_names.h"
#include "util/sha256.h"

namespace quorvane {

namespace {

namespace fs = std::filesystem;

std::uint64_t path_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Whether `path` holds exactly `bytes`. A file that cannot be read counts as
// not holding them.
bool holds_bytes(platform::Files& files, const fs::path& path, std::span<const std::uint8_t> bytes) {
  platform::FileResult<platform::BoundedRead> read = files.read_bounded(path, bytes.size());
  return read && read->kind == platform::BoundedRead::Kind::Read &&
         std::equal(read->bytes.begin(), read->bytes.end(), bytes.begin(), bytes.end());
}

// The stored PDF of a document whose hidden file is gone: written under the
// hidden name, synced, once its bytes are known to be the ones issued.
std::optional<std::string> write_again(Connection& db, platform::Files& files, const std::string& id,
                                       const StoredPdf& pdf, const PendingPdfFile& pending) {
  DbResult<std::optional<std::string>> digest = select_document_pdf_sha256(db, id);
  if (!digest) return digest.error().text();
  if (!*digest || **digest != sha256_hex(pdf.bytes)) {
    return std::string("the stored PDF does not match its SHA-256; the file is not written");
  }
  const fs::path folder = pending.temporary.parent_path();
  if (auto made = files.create_folders(folder); !made) return made.error().text();
  if (auto written = files.create_exclusive(pending.temporary, pdf.bytes); !written) return written.error().text();
  const fs::path synced[] = {pending.temporary, folder};
  if (auto durable = files.sync_paths(std::span(synced, 1)); !durable) return durable.error().text();
  if (auto durable = files.sync_paths(std::span(synced + 1, 1)); !durable) return durable.error().text();
  return std::nullopt;
}

// One recorded move: answers the failure's text, or nothing once the record
// could be cleared. The stored bytes are read only when the hidden file is
// gone: a move that a kill interrupted (the common case, by the thousand
// after a restore) is a rename.
std::optional<std::string> finish_recorded_move(Connection& db, platform::Files& files, const std::string& id,
                                                PdfRecovery& out) {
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
  if (!*hidden) {
    DbResult<std::optional<StoredPdf>> stored = select_document_pdf(db, id);
    if (!stored && stored.error().kind() != DbError::Kind::NotFound) return stored.error().text();
    if (!stored || !*stored) return clear();
    if (holds_bytes(files, destination, (*stored)->bytes)) return clear();
    // The hidden file went (its folder removed, say) before the move.
    if (std::optional<std::string> failed = write_again(db, files, id, **stored, pending)) return failed;
    ++out.restored;
  }
  PdfStoreResult<fs::path> moved = move_pdf_into_place(db, files, pending);
  if (!moved) return moved.error().text();
  if (*hidden) ++out.moved;
  return clear();
}

}  // namespace

StartPdfMoves::StartPdfMoves(Connection& db, platform::Files& files, const fs::path& docs_root) {
  // The hidden name each recorded document's file has until its move, as
  // its row's folder gives it: the folder pass leaves those to the record.
  std::unordered_set<std::uint64_t> recorded_hidden;
  std::vector<std::uint64_t> row_paths;
  DbResult<void> read = each_recorded_pdf_move(db, [&](std::string_view id, std::optional<std::string_view> path) {
    recorded_.emplace_back(id);
    row_paths.push_back(path ? path_hash(*path) : 0);
    if (path) {
      recorded_hidden.insert(path_hash((fs::path(*path).parent_path() / pdf_temporary_name(id)).native()));
    }
  });
  if (!read) recovery_.failures.push_back(read.error().text());
  recorded_done_.assign(recorded_.size(), false);
  for (std::size_t i = 0; i < recorded_.size(); ++i) {
    by_id_.emplace(recorded_[i], i);
    if (row_paths[i] != 0) by_path_.emplace(row_paths[i], i);
  }

  const fs::path product = docs_root / kProductFolderName;
  auto present = files.stat(product);
  if (!present) {
    recovery_.failures.push_back(path_to_text(product) + ": " + present.error().text());
  } else if (*present && (*present)->kind == platform::FileKind::Directory) {
    auto folders = files.list_folder(product);
    if (!folders) recovery_.failures.push_back(path_to_text(product) + ": " + folders.error().text());
    for (const std::string& folder_name : folders ? *folders : std::vector<std::string>{}) {
      const fs::path folder = product / folder_name;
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
      for (const std::string& name : *names) {
        fs::path path = folder / name;
        std::optional<std::string> id = document_id_of_temporary(name);
        if (id ? recorded_hidden.contains(path_hash(path.native())) : !removable_temporary(name)) continue;
        found_.push_back(Found{.path = std::move(path), .document_id = std::move(id)});
      }
    }
  }
  finished_.store(total() == 0, std::memory_order_release);
}

void StartPdfMoves::finish_recorded(Connection& db, platform::Files& files, std::size_t index) {
  if (recorded_done_[index]) return;
  recorded_done_[index] = true;
  ++done_;
  const std::string& id = recorded_[index];
  if (std::optional<std::string> failed = finish_recorded_move(db, files, id, recovery_)) {
    recovery_.failures.push_back(id + ": " + *failed);
  }
}

void StartPdfMoves::finish_found(Connection& db, platform::Files& files, const Found& found) {
  ++done_;
  auto there = files.stat(found.path);
  if (!there) {
    recovery_.failures.push_back(path_to_text(found.path) + ": " + there.error().text());
    return;
  }
  if (!*there) return;  // gone since the start: moved or removed by then
  if (found.document_id) {
    const std::string& id = *found.document_id;
    DbResult<std::optional<std::string>> named = select_document_pdf_path(db, id);
    if (!named && named.error().kind() != DbError::Kind::NotFound) {
      recovery_.failures.push_back(path_to_text(found.path) + ": " + named.error().text());
      return;
    }
    std::optional<StoredPdf> issued;
    if (named && *named) {
      DbResult<std::optional<StoredPdf>> stored = select_document_pdf(db, id);
      if (!stored && stored.error().kind() != DbError::Kind::NotFound) {
        recovery_.failures.push_back(path_to_text(found.path) + ": " + stored.error().text());
        return;
      }
      if (stored) issued = std::move(*stored);
    }
    if (issued) {
      PendingPdfFile pending{id, found.path, fs::path(issued->path)};
      PdfStoreResult<fs::path> moved = move_pdf_into_place(db, files, pending);
      if (moved) {
        ++recovery_.moved;
        clear_pdf_moves(db, std::span(&id, 1));
      } else {
        recovery_.failures.push_back(path_to_text(found.path) + ": " + moved.error().text());
      }
      return;
    }
    // No such document, or a draft: its issue never committed.
  }
  platform::FileResult<bool> removed = files.remove(found.path);
  if (removed) {
    recovery_.removed += *removed ? 1 : 0;
  } else {
    recovery_.failures.push_back(path_to_text(found.path) + ": " + removed.error().text());
  }
}

bool StartPdfMoves::run_until(Connection& db, platform::Files& files, std::chrono::steady_clock::time_point until) {
  while (next_recorded_ < recorded_.size()) {
    finish_recorded(db, files, next_recorded_++);
    if (std::chrono::steady_clock::now() >= until) return pending_left();
  }
  while (next_found_ < found_.size()) {
    finish_found(db, files, found_[next_found_++]);
    if (std::chrono::steady_clock::now() >= until) return pending_left();
  }
  return pending_left();
}

bool StartPdfMoves::pending_left() {
  const bool left = next_recorded_ < recorded_.size() || next_found_ < found_.size();
  if (!left) finished_.store(true, std::memory_order_release);
  return left;
}

std::string StartPdfMoves::finish_for_path(Connection& db, platform::Files& files, std::string_view path) {
  if (!pending()) return std::string(path);
  auto at = by_path_.find(path_hash(path));
  if (at == by_path_.end()) return std::string(path);
  finish_recorded(db, files, at->second);
  DbResult<std::optional<std::string>> named = select_document_pdf_path(db, recorded_[at->second]);
  if (named && *named) return std::move(**named);
  return std::string(path);
}

void StartPdfMoves::finish_for_document(Connection& db, platform::Files& files, std::string_view document_id) {
  if (!pending()) return;
  auto at = by_id_.find(document_id);
  if (at != by_id_.end()) finish_recorded(db, files, at->second);
}

PdfRecovery finish_interrupted_pdf_files(Connection& db, platform::Files& files, const fs::path& docs_root) {
  StartPdfMoves moves(db, files, docs_root);
  (void)moves.run_until(db, files, std::chrono::steady_clock::time_point::max());
  return moves.recovery();
}

}  // namespace quorvane
