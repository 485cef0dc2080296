#include "pdfstore/issue_files.h"

#include <algorithm>
#include <system_error>

#include "db/documents.h"
#include "pdfstore/docs_folder.h"

namespace quorvane {

namespace {

namespace fs = std::filesystem;

fs::path numbered_path(const fs::path& folder, const std::string& stem, int n) {
  return folder / numbered_file_name(stem, n);
}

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

// One profile folder of the start-up pass.
void recover_folder(Connection& db, platform::Files& files, const fs::path& folder, PdfRecovery& out) {
  auto names = files.list_folder(folder);
  if (!names) {
    out.failures.push_back(path_to_text(folder) + ": " + names.error().text());
    return;
  }
  for (const std::string& name : *names) {
    const fs::path path = folder / name;
    const std::optional<std::string> id = document_id_of_temporary(name);
    bool remove = !id && removable_temporary(name);
    if (id) {
      DbResult<std::optional<StoredPdf>> stored = select_document_pdf(db, *id);
      if (!stored && stored.error().kind() != DbError::Kind::NotFound) {
        out.failures.push_back(path_to_text(path) + ": " + stored.error().text());
        continue;
      }
      if (stored && *stored) {
        PendingPdfFile pending{*id, path, fs::path((*stored)->path)};
        PdfStoreResult<fs::path> moved = move_pdf_into_place(db, files, pending);
        if (moved) {
          ++out.moved;
        } else {
          out.failures.push_back(path_to_text(path) + ": " + moved.error().text());
        }
        continue;
      }
      remove = true;  // no such document, or a draft: its issue never committed
    }
    if (!remove) continue;
    platform::FileResult<bool> removed = files.remove(path);
    if (removed) {
      out.removed += *removed ? 1 : 0;
    } else {
      out.failures.push_back(path_to_text(path) + ": " + removed.error().text());
    }
  }
}

}  // namespace

platform::FileResult<fs::path> plan_pdf_file_path(platform::Files& files, const fs::path& folder,
                                                  std::string_view number_text, std::string_view party_name,
                                                  std::unordered_set<std::string>* claimed) {
  const std::string name = build_pdf_file_name(number_text, party_name);
  const std::string stem = name.substr(0, name.size() - kPdfExtension.size());
  for (int n = 1; n <= kMaxFreeNameCounter; ++n) {
    fs::path candidate = numbered_path(folder, stem, n);
    if (claimed != nullptr && claimed->contains(candidate.native())) continue;
    QV_ASSIGN_OR_RETURN(const std::optional<platform::FileStat> taken, files.stat(candidate));
    if (taken) continue;
    if (claimed != nullptr) claimed->insert(candidate.native());
    return candidate;
  }
  return unexpected(platform::FileError{std::make_error_code(std::errc::file_exists), folder / name});
}

PdfStoreResult<fs::path> move_pdf_into_place(Connection& db, platform::Files& files, PendingPdfFile& pending,
                                              FolderSync sync) {
  const fs::path folder = pending.destination.parent_path();
  const NumberedName base = split_numbered_file_name(pending.destination.filename().string());
  fs::path candidate = pending.destination;
  for (int n = base.counter;;) {
    // A move lost in a crash leaves the hidden file, which the next start
    // puts in place: the folder's sync need not be waited for.
    platform::FileResult<void> moved = sync == FolderSync::OwnThread
                                           ? files.move_new_sync_later(pending.temporary, candidate)
                                           : files.move_new_unsynced(pending.temporary, candidate);
    if (moved) return candidate;
    if (moved.error().code != std::errc::file_exists) return unexpected(PdfStoreError::io(std::move(moved).error()));
    platform::FileResult<bool> same = holds_same_file(files, pending.temporary, candidate);
    if (!same) return unexpected(PdfStoreError::io(std::move(same).error()));
    if (*same) {
      platform::FileResult<bool> removed = files.remove(pending.temporary);
      if (!removed) return unexpected(PdfStoreError::io(std::move(removed).error()));
      return candidate;
    }
    if (++n > kMaxFreeNameCounter) {
      return unexpected(PdfStoreError::io(
          platform::FileError{std::make_error_code(std::errc::file_exists), pending.destination}));
    }
    candidate = numbered_path(folder, base.stem, n);
    // The row names the new name before the file can be found there, so a
    // crash never leaves a final name that no row names.
    DbResult<void> renamed = update_document_pdf_path(db, pending.document_id, path_to_text(candidate));
    if (!renamed) return unexpected(PdfStoreError::db(std::move(renamed).error()));
    pending.destination = candidate;
  }
}

platform::FileResult<fs::path> HiddenPdfFiles::write(const fs::path& folder, std::string_view document_id,
                                                    std::string_view number_text, std::string_view party_name,
                                                    std::span<const std::uint8_t> bytes) {
  QV_ASSIGN_OR_RETURN(fs::path destination, plan_pdf_file_path(files_, folder, number_text, party_name, &claimed_));
  PendingPdfFile pending{.document_id = std::string(document_id),
                         .temporary = folder / pdf_temporary_name(document_id),
                         .destination = destination};
  // A file under the hidden name is one a run that never committed left
  // (the document has no row yet), so it may go.
  QV_TRY(files_.remove(pending.temporary));
  QV_TRY(files_.create_exclusive(pending.temporary, bytes));
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
  pending_.push_back(std::move(pending));
  return destination;
}

platform::FileResult<void> HiddenPdfFiles::sync() {
  std::vector<fs::path> paths;
  paths.reserve(pending_.size() + folders_.size());
  for (const PendingPdfFile& p : pending_) paths.push_back(p.temporary);
  // The files' data first, then the folders holding their names.
  QV_TRY(files_.sync_paths(paths));
  return files_.sync_paths(folders_);
}

std::optional<std::string> HiddenPdfFiles::move_into_place(Connection& db) {
  std::optional<std::string> first_failure;
  for (PendingPdfFile& p : pending_) {
    PdfStoreResult<fs::path> placed = move_pdf_into_place(db, files_, p, FolderSync::Caller);
    if (!placed && !first_failure) first_failure = placed.error().text();
  }
  (void)files_.sync_paths(folders_);
  return first_failure;
}

void HiddenPdfFiles::remove_all() {
  for (const PendingPdfFile& p : pending_) (void)files_.remove(p.temporary);
  pending_.clear();
}

std::string pdf_move_warning(std::string_view error) {
  std::string text("stored; then: ");
  text.append(error).append("; the PDF file will be put in place at the next start");
  return text;
}

PdfRecovery finish_interrupted_pdf_files(Connection& db, platform::Files& files, const fs::path& docs_root) {
  PdfRecovery out;
  const fs::path product = docs_root / kProductFolderName;
  auto present = files.stat(product);
  if (!present) {
    out.failures.push_back(path_to_text(product) + ": " + present.error().text());
    return out;
  }
  if (!*present || (*present)->kind != platform::FileKind::Directory) return out;
  auto folders = files.list_folder(product);
  if (!folders) {
    out.failures.push_back(path_to_text(product) + ": " + folders.error().text());
    return out;
  }
  for (const std::string& name : *folders) {
    const fs::path folder = product / name;
    auto kind = files.stat(folder);
    if (!kind) {
      out.failures.push_back(path_to_text(folder) + ": " + kind.error().text());
      continue;
    }
    if (!*kind || (*kind)->kind != platform::FileKind::Directory) continue;
    recover_folder(db, files, folder, out);
  }
  return out;
}

}  // namespace quorvane
