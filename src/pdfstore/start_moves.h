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
// Of the hidden files, only those the start saw are touched: one that this
// run makes later (an issue under way) is none of its business. A move
// recorded later may be finished too, since its commit is made.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
  // anything: how many moves are recorded (record_pdf_move), and the hidden
  // files in the folders under {docs_root}/Quorvane (those of recorded
  // moves among them; the issue of a draft that never committed, a
  // report's or a synced write's temporary, or the file of a document
  // issued by a build that recorded nothing). Reads no row of a document,
  // so that it costs about what listing the folders costs. A folder or a
  // read that fails is named in the recovery's failures and left for the
  // next start. Under the caller's database lock.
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
  // Under the caller's database lock, as everything below. A move recorded
  // since the start (an issue whose move failed meanwhile) is finished too
  // and counts in `done`, which may then pass `total`.
  Progress progress() const { return {done_, total_}; }
  // How many moves were recorded at the start (a document's hidden file is
  // also among the files found, so `total` counts it twice).
  std::uint64_t recorded_at_start() const { return recorded_at_start_; }

  // Finishes what was found, in order, until `until` has passed or nothing
  // is left; answers whether something is left. First the recorded moves,
  // read a part at a time in key order: a document with no stored PDF any
  // more only has its record cleared; one whose hidden file is there has it
  // moved into place (the moves of a part synced with one sync of their
  // folder, their records cleared together); one whose file is at neither
  // name gets it written from its stored PDF (its SHA-256 checked first).
  // Then each hidden file found at the start that is still there: moved
  // into place when its document is issued, removed otherwise. `yield`,
  // when given, is asked after each file: true ends the share early (a
  // command waits for the books).
  bool run_until(Connection& db, platform::Files& files, std::chrono::steady_clock::time_point until,
                 const std::function<bool()>& yield = nullptr);

  // When the document whose row names `path` still has its move recorded,
  // makes it now. Answers the path of its file as its row names it then (a
  // name taken meanwhile gets the next free " (n)"), or `path` itself when
  // no move of it was waiting.
  std::string finish_for_path(Connection& db, platform::Files& files, std::string_view path);
  // The same for the document `document_id`.
  void finish_for_document(Connection& db, platform::Files& files, std::string_view document_id);

  const PdfRecovery& recovery() const { return recovery_; }

  // The moves of one part of run_until (start_moves.cc).
  struct ShareOfMoves;

 private:
  // A hidden file found in a folder: the folder's place in folders_ and the
  // file's name.
  struct Found {
    std::uint32_t folder = 0;
    std::string name;
  };

  // Finishes the recorded move of `document_id` when it is still recorded.
  void finish_recorded(Connection& db, platform::Files& files, const std::string& document_id, ShareOfMoves* share);
  void finish_found(Connection& db, platform::Files& files, const Found& found);
  // Whether something is left to run_until; marks the end when not.
  bool pending_left();

  std::uint64_t recorded_at_start_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  // The last record key run_until took, and whether none is left after it.
  std::string last_key_;
  bool records_done_ = false;
  std::vector<std::filesystem::path> folders_;
  std::vector<Found> found_;
  std::size_t next_found_ = 0;
  std::atomic<bool> finished_{true};
  PdfRecovery recovery_;
};

// The start-up pass at once, in the order StartPdfMoves::run_until takes:
// finds and finishes everything. For a caller that has nothing else to let
// run meanwhile.
PdfRecovery finish_interrupted_pdf_files(Connection& db, platform::Files& files,
                                         const std::filesystem::path& docs_root);

}  // namespace quorvane
