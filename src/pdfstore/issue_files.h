#pragma once
// The files of issued documents, written so that a crash at any instant
// leaves either nothing under a final name or a committed row together with
// its whole file:
//
//   1. before the commit the PDF is written, synced, under a hidden name
//      made from the document's id in the profile folder
//      (".{document id}.pdf.partial"); the name is created empty, its
//      folder synced, while the engine typesets, then the bytes are
//      written into it and synced while the rows are written;
//   2. the row names the final path, chosen free when the row is written;
//   3. after the commit the file is given its final name without replacing
//      anything; a name taken meanwhile gets the next free " (n)", the row
//      being changed to it before the file moves there;
//   4. at start the program finishes the move of every issued document whose
//      file still has its hidden name and removes the hidden files of
//      documents that are not issued (and the temporaries of unfinished
//      reports); a move recorded with the commit whose file is gone is made
//      from the stored PDF (pdfstore/start_moves.h). Nothing is scanned
//      while issuing.
//
// The caller holds the database lock; every file call goes through the
// `Files` handed in.

#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "pdfstore/error.h"
#include "pdfstore/file_names.h"
#include "platform/files.h"
#include "util/chunked_bytes.h"
#include "util/open_slots.h"

namespace quorvane {

// A committed document's file still under its hidden name.
struct PendingPdfFile {
  std::string document_id;
  std::filesystem::path temporary;
  std::filesystem::path destination;  // as the row names it when the move starts
};

// The final names planned for the files of one commit, by the hash of their
// full path: an import plans one for every document, so each costs a slot
// of 8 bytes in a table kept at most half full, rather than its text or a
// node. Two names whose hashes meet cost the later one a numbered name,
// never a file.
class PlannedPdfNames {
 public:
  bool contains(std::uint64_t hash) const;
  void insert(std::uint64_t hash);
  // Room for `names` names in all, so that a table planned for a whole
  // book is made once rather than grown (and held twice as it moves).
  void reserve(std::size_t names);

 private:
  OpenSlots<std::uint64_t> hashes_;  // a hash of 0 is held as 1
};

// The first of "{number} {party}.pdf", "... (2).pdf", ... that no entry in
// `folder` has now and that is not in `claimed` (the names planned for
// other files of one commit, which have no entry yet); the name chosen joins
// `claimed`. Only a plan: the move never replaces what appears there
// meanwhile. file_exists when every name up to " (99999)" is taken.
platform::FileResult<std::filesystem::path> plan_pdf_file_path(platform::Files& files,
                                                              const std::filesystem::path& folder,
                                                              std::string_view number_text,
                                                              std::string_view party_name,
                                                              PlannedPdfNames* claimed = nullptr);

// Who syncs the folder after a move: a thread of its own that nothing waits
// for (one file), or the caller, once for many moves into one folder.
enum class FolderSync : std::uint8_t { OwnThread, Caller };

// Gives the pending file its final name (after the commit): the row's name,
// else the next free " (n)" after it, writing the row's path before each
// new name is tried. A name already holding the same bytes (a move that a
// crash interrupted between link and unlink) is taken as done. Answers the
// final path; on failure the file keeps its hidden name for the next start,
// and `pending.destination` is the name the row holds by then.
PdfStoreResult<std::filesystem::path> move_pdf_into_place(Connection& db, platform::Files& files,
                                                          PendingPdfFile& pending,
                                                          FolderSync sync = FolderSync::OwnThread);

// The files of many documents committed together (an import), as crash-safe
// as an issue's: each is written under its hidden name without a sync, all
// are synced at once before the one commit (several at a time, then each
// folder once), and after the commit they are moved to their final names,
// each row's path following its file. Until a file is moved its hidden name
// is the only one it has, so a crash never leaves a final name that no row
// names; the start-up pass finishes or removes what a crash left, by what
// the database holds. One thread, under the caller's database lock.
class HiddenPdfFiles {
 public:
  explicit HiddenPdfFiles(platform::Files& files) : files_(files) {}

  // Writes `bytes` into `folder` (which exists) under the document's
  // hidden name, replacing a file a run that never committed left there,
  // and answers the final path its row is to name: free now, and not
  // planned for an earlier file of this set. On failure no file of this
  // call remains.
  platform::FileResult<std::filesystem::path> write(const std::filesystem::path& folder,
                                                    std::string_view document_id, std::string_view number_text,
                                                    std::string_view party_name, std::span<const std::uint8_t> bytes);
  // The same with the bytes taken from `next` a piece at a time
  // (Files::create_exclusive_streamed), for a PDF never held whole; when
  // `next` stops, no file of this call remains and the answer is
  // std::errc::operation_canceled.
  platform::FileResult<std::filesystem::path> write_streamed(const std::filesystem::path& folder,
                                                             std::string_view document_id,
                                                             std::string_view number_text,
                                                             std::string_view party_name,
                                                             const platform::ChunkSource& next);

  // Makes every file written, and its name, durable: to be called before
  // the commit, which must not be made when this fails.
  platform::FileResult<void> sync();

  // After the commit: gives each file its final name (move_pdf_into_place),
  // then syncs their folders once (a lost move is mended at the next
  // start, so that sync is not waited on for an answer). Answers the error
  // of the first file that could not be moved; it and the rest that failed
  // keep their hidden names for the next start.
  std::optional<std::string> move_into_place(Connection& db);

  // Removes every hidden file written, when the commit is known not to
  // have been made. A file that cannot be removed is left for the next
  // start, which removes it since no row has its document's stored PDF.
  void remove_all();

  std::size_t size() const { return written_; }
  // Room for `files` files in all (an import knows how many it writes).
  void reserve(std::size_t files) { claimed_.reserve(files); }

 private:
  // Hands each file written, in the order written, to `each`: its folder
  // and its document's id. An import keeps one for every document until its
  // commit, so each is held to a record in written_text_ of its folder's
  // place in folders_ and its id; its final name is the one its committed
  // row names, read when it moves.
  void for_each_written(const std::function<void(const std::filesystem::path&, std::string&&)>& each) const;
  static PdfStoreResult<PendingPdfFile> pending_of(Connection& db, const std::filesystem::path& folder,
                                                   std::string&& id);
  // write() and write_streamed(): `create` makes the file at the hidden
  // path it is given.
  platform::FileResult<std::filesystem::path> write_with(
      const std::filesystem::path& folder, std::string_view document_id, std::string_view number_text,
      std::string_view party_name,
      const std::function<platform::FileResult<void>(const std::filesystem::path&)>& create);

  platform::Files& files_;
  std::size_t written_ = 0;
  ChunkedBytes written_text_;
  std::vector<std::filesystem::path> folders_;
  PlannedPdfNames claimed_;
};

// Records, in the transaction that commits the document's file under its
// hidden name, that the file is still to be moved into place (the setting
// "pdf_move_pending.{id}"). While the record stands, the start-up pass puts
// the file in place, from the document's stored PDF when the hidden file is
// gone too; once the file is in place the record is cleared, so that a file
// the user later deletes or moves is never made again.
DbResult<void> record_pdf_move(Connection& db, std::string_view document_id);

// Clears the records of the documents whose files are now in place, in one
// transaction when there are several. A failure leaves them to the next
// start, which finds the files in place and clears them then.
void clear_pdf_moves(Connection& db, std::span<const std::string> document_ids);

// The warning an issue answers when its rows are committed but a file could
// not be given its name: "stored; then: {error}; ...", saying that the PDF is
// kept with the document and that the next start that can write the folder
// puts the file in place, naming the files still to be placed (the first
// kNamedUnplacedFiles of them, then how many more).
std::string pdf_move_warning(std::string_view error, std::span<const std::string> unplaced_file_names);
inline constexpr std::size_t kNamedUnplacedFiles = 10;

// The warning when every file was given its name but the folder holding the
// names could not be synced: the files are in place, and may not be on disk
// until the next sync.
std::string pdf_folder_sync_warning(std::string_view error, std::size_t placed_files);

}  // namespace quorvane
