#pragma once
// The files a start finds still to be put in place: what a kill, a failed
// move or a vanished folder left after a commit (pdfstore/issue_files.h).
// Finding them is quick and happens before the first command; finishing
// them can take long (a restore cut short in its moves leaves one for every
// document), so the host does it after the window shows, a share at a
// time under the database lock, while other commands run between the
// shares. A command that needs a document's file (to open, reveal, share,
// print, copy or check it) first finishes that document's move itself, so
// it never finds the file missing while it waits its turn.
//
// What is found is exactly what the start saw: a hidden file that this run
// makes later (an issue under way) is never touched here.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"
#include "pdfstore/issue_files.h"
#include "platform/files.h"

namespace quorvane {

// What the start-up pass did.
struct PdfRecovery {
  std::uint64_t moved = 0;     // files of issued documents given their names
  std::uint64_t restored = 0;  // files written again from the stored PDF
  std::uint64_t removed = 0;   // temporaries of documents not issued, and of reports
  std::vector<std::string> failures;  // one text per file left as it was
};

class StartPdfMoves {
 public:
  // What the start has to finish, found without moving or removing
  // anything: the recorded moves (record_pdf_move), each with the path its
  // row names, then the hidden files in the folders under
  // {docs_root}/Quorvane that no recorded move stands for (the issue of a
  // draft that never committed, a report's or a synced write's temporary,
  // or the file of a document issued by a build that recorded nothing). A
  // folder or a read that fails is named in the recovery's failures and
  // left for the next start. Under the caller's database lock.
  StartPdfMoves(Connection& db, platform::Files& files, const std::filesystem::path& docs_root);
  // Nothing to finish.
  StartPdfMoves() = default;
  StartPdfMoves(const StartPdfMoves&) = delete;
  StartPdfMoves& operator=(const StartPdfMoves&) = delete;

  // Whether something found is still to be done. Any thread.
  bool pending() const { return !finished_.load(std::memory_order_acquire); }

  struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };
  // Under the caller's database lock, as everything below.
  Progress progress() const { return {done_, total()}; }
  std::uint64_t total() const { return recorded_.size() + found_.size(); }

  // Finishes what was found, in order (the recorded moves first), until
  // `until` has passed or nothing is left; answers whether something is
  // left. A recorded move whose document has no stored PDF any more only
  // has its record cleared; a recorded document whose file is at neither
  // its final nor its hidden name gets it written from its stored PDF
  // (its SHA-256 checked first); a hidden file of an issued document is
  // moved into place, any other hidden file is removed.
  bool run_until(Connection& db, platform::Files& files, std::chrono::steady_clock::time_point until);

  // When the document whose row named `path` at the start still has its
  // move to make, makes it now. Answers the path of its file as its row
  // names it then (a name taken meanwhile gets the next free " (n)"), or
  // `path` itself when no move of it was found.
  std::string finish_for_path(Connection& db, platform::Files& files, std::string_view path);
  // The same for the document `document_id`.
  void finish_for_document(Connection& db, platform::Files& files, std::string_view document_id);

  const PdfRecovery& recovery() const { return recovery_; }

 private:
  // A hidden file found in a folder, with the document it names (none for
  // a report's or a synced write's temporary).
  struct Found {
    std::filesystem::path path;
    std::optional<std::string> document_id;
  };

  void finish_recorded(Connection& db, platform::Files& files, std::size_t index);
  void finish_found(Connection& db, platform::Files& files, const Found& found);
  // Whether something is left to run_until; marks the end when not.
  bool pending_left();

  std::vector<std::string> recorded_;  // document ids, in key order
  std::vector<bool> recorded_done_;
  // The path each recorded document's row named at the start, by its hash.
  // The recorded documents by the hash of the path their row named at the
  // start (the first of two that meet), and by id (views of recorded_).
  std::unordered_map<std::uint64_t, std::size_t> by_path_;
  std::unordered_map<std::string_view, std::size_t> by_id_;
  std::vector<Found> found_;
  std::size_t next_recorded_ = 0;
  std::size_t next_found_ = 0;
  std::uint64_t done_ = 0;
  std::atomic<bool> finished_{true};
  PdfRecovery recovery_;
};

// The start-up pass at once, in the order StartPdfMoves::run_until takes:
// finds and finishes everything. For a caller that has nothing else to let
// run meanwhile.
PdfRecovery finish_interrupted_pdf_files(Connection& db, platform::Files& files,
                                         const std::filesystem::path& docs_root);

}  // namespace quorvane
