#pragma once
// The briefs of a pack's documents, made from their texts on up to two threads
// of their own while the reading thread inflates documents.json and finds
// where each document's text ends: decoding a document whole (its layout
// included) is most of a pack's reading, and the documents decode apart.
//
// The reading thread hands each document's text on as it finds it
// (BriefDecoding::add, which copies it); the texts go to the threads in
// batches, and the briefs come back in the list's order (collect), so the
// reading keeps exactly what a reading one document at a time keeps: the
// same briefs in the same order, and at a document that does not decode,
// the briefs before it and none after. The texts waiting at any time are
// held to a few batches (kBriefBatchBytes each, or one document where a
// document is longer), so the member is never held whole.
//
// The reading thread alone calls the members. The threads start with the
// first whole batch (a short list is decoded on the reading thread, as
// before), and stop and are joined when it is dropped, whatever its state.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "import/pack_reader.h"
#include "json/each.h"
#include "model/pack.h"

namespace quorvane {

// The brief of a decoded document; its text is not set.
PackDocumentBrief pack_document_brief(const PackDocument& d);

// How many threads decode the briefs on a machine of `processors`
// processors (0 when it does not say).
std::size_t brief_decoding_threads(unsigned processors);

// The texts of one batch go to a thread together once they reach this
// length: each batch then costs its thread a few hundred microseconds of
// decoding, far more than its hand-over.
inline constexpr std::size_t kBriefBatchBytes = 128 * 1024;
// How many batches may wait or be decoded at once: enough to keep the
// threads busy while the reading thread waits on the inflating.
inline constexpr std::size_t kBriefBatchesInFlight = 8;

class BriefDecoding {
 public:
  explicit BriefDecoding(std::size_t threads);
  BriefDecoding(const BriefDecoding&) = delete;
  BriefDecoding& operator=(const BriefDecoding&) = delete;
  ~BriefDecoding();

  using Keep = std::function<void(PackDocumentBrief&&)>;

  // Queues a copy of one document's text, `at` where it stands in the
  // list; when the batches in flight are at their bound, first hands the
  // finished ones to `keep`, waiting for the oldest.
  void add(std::string_view text, json::ElementText at, const Keep& keep);
  // Hands to `keep`, in the list's order, the briefs of the batches
  // finished so far; with `all`, sends the last batch and waits for every
  // one. Stops at the first document that did not decode, which fails the
  // decoding; an exception a thread met making a brief is thrown here, at
  // its document's place, once the briefs before it are kept.
  void collect(bool all, const Keep& keep);
  // Whether a document did not decode (every brief before it was kept).
  bool failed() const { return failed_; }

 private:
  struct Batch {
    std::string texts;
    // Where each document's text stands in `texts` (its offset and size
    // there) and in the list.
    std::vector<json::ElementText> in_texts;
    std::vector<json::ElementText> in_list;
    std::vector<PackDocumentBrief> briefs;  // as many as decoded, in order
    bool undecodable = false;               // the document after the last brief
    std::exception_ptr thrown;              // met at the document after the last brief
    bool taken = false;
    bool done = false;
  };

  void start();
  void send();
  void run();
  static void decode(Batch& batch);
  // Keeps the finished batch at the front; false once the decoding fails.
  bool keep_front(const Keep& keep, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable work_;  // a batch to take, or stop
  std::condition_variable done_;  // a batch finished
  std::deque<std::unique_ptr<Batch>> batches_;  // in the list's order
  std::unique_ptr<Batch> filling_;
  bool stop_ = false;
  bool failed_ = false;
  std::size_t wanted_;
  bool started_ = false;  // the threads start with the first whole batch
  std::vector<std::thread> threads_;
};

}  // namespace quorvane
