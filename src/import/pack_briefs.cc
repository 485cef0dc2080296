#include "import/pack_briefs.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "json/from_text.h"
#include "money/line.h"

namespace quorvane {

PackDocumentBrief pack_document_brief(const PackDocument& d) {
  PackDocumentBrief b;
  b.edited_at = d.edited_at;
  b.id = d.id;
  b.profile_id = d.profile_id;
  b.doc_type_id = d.doc_type_id;
  b.status = d.status;
  b.number_text = d.number_text;
  b.issue_year_text = d.issue_date.substr(0, std::min<std::size_t>(d.issue_date.size(), 4));
  b.duplicate_flag = d.duplicate_flag;
  b.original_doc_id = d.original_doc_id;
  if (auto t = compute_totals(d.lines, PricesIncludeTax::No)) b.lines_gross = t->gross;
  if (auto t = compute_totals(d.lines, PricesIncludeTax::Yes)) b.lines_gross_inclusive = t->gross;
  b.lines_over_bound = lines_over_amount_bound(d.lines, PricesIncludeTax::No);
  b.lines_over_bound_inclusive = lines_over_amount_bound(d.lines, PricesIncludeTax::Yes);
  return b;
}

std::size_t brief_decoding_threads(unsigned processors) {
  // The reading thread (inflating, finding the texts, keeping the briefs)
  // and the PDF thread each take a processor. Two threads already decode
  // faster than the reading thread finds the texts, which then bounds the
  // reading: the inspection of 10,000 documents took 243, 197, 163, 167
  // and 182 ms with none, one, two, three and four of them.
  return processors >= 4 ? 2 : 1;
}

BriefDecoding::BriefDecoding(std::size_t threads) : wanted_(threads) {}

void BriefDecoding::start() {
  started_ = true;
  threads_.reserve(wanted_);
  for (std::size_t i = 0; i < wanted_; ++i) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // A machine out of threads decodes with those it started, or on the
      // reading thread itself (send).
      break;
    }
  }
}

BriefDecoding::~BriefDecoding() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void BriefDecoding::add(std::string_view text, json::ElementText at, const Keep& keep) {
  if (failed_) return;
  if (!filling_) {
    filling_ = std::make_unique<Batch>();
    filling_->texts.reserve(kBriefBatchBytes + kBriefBatchBytes / 8);
  }
  Batch& b = *filling_;
  b.in_texts.push_back({.offset = b.texts.size(), .size = text.size()});
  b.in_list.push_back(at);
  b.texts.append(text);
  if (b.texts.size() >= kBriefBatchBytes) {
    if (!started_) start();
    std::unique_lock lock(mutex_);
    while (batches_.size() >= kBriefBatchesInFlight) {
      done_.wait(lock, [&] { return batches_.front()->done; });
      if (!keep_front(keep, lock)) return;
    }
    send();
  }
}

// With the lock held. Without threads (a list shorter than one batch
// starts none) the batch is decoded here.
void BriefDecoding::send() {
  if (!filling_) return;
  Batch* batch = filling_.get();
  batches_.push_back(std::move(filling_));
  if (threads_.empty()) {
    decode(*batch);
    batch->done = true;
    return;
  }
  work_.notify_one();
}

void BriefDecoding::collect(bool all, const Keep& keep) {
  if (failed_) return;
  std::unique_lock lock(mutex_);
  if (all) send();
  while (!batches_.empty()) {
    if (!batches_.front()->done) {
      if (!all) return;
      done_.wait(lock, [&] { return batches_.front()->done; });
    }
    if (!keep_front(keep, lock)) return;
  }
}

bool BriefDecoding::keep_front(const Keep& keep, std::unique_lock<std::mutex>& lock) {
  const std::unique_ptr<Batch> batch = std::move(batches_.front());
  batches_.pop_front();
  lock.unlock();
  for (PackDocumentBrief& brief : batch->briefs) keep(std::move(brief));
  if (batch->thrown) std::rethrow_exception(batch->thrown);
  lock.lock();
  if (batch->undecodable) {
    failed_ = true;
    // What was sent after it is never kept; the threads finish what they
    // took and find nothing more.
    for (const std::unique_ptr<Batch>& later : batches_) later->taken = true;
    filling_.reset();
  }
  return !failed_;
}

void BriefDecoding::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Batch* batch = nullptr;
    work_.wait(lock, [&] {
      if (stop_) return true;
      const auto free = std::find_if(batches_.begin(), batches_.end(), [](const auto& b) { return !b->taken; });
      if (free == batches_.end()) return false;
      batch = free->get();
      return true;
    });
    if (stop_) return;
    batch->taken = true;
    lock.unlock();
    decode(*batch);
    lock.lock();
    batch->done = true;
    done_.notify_all();
  }
}

void BriefDecoding::decode(Batch& batch) {
  for (std::size_t i = 0; i < batch.in_texts.size(); ++i) {
    try {
      if (i == 0) batch.briefs.reserve(batch.in_texts.size());
      const json::ElementText in = batch.in_texts[i];
      json::JsonResult<PackDocument> doc =
          json::from_json_text<PackDocument>(std::string_view(batch.texts).substr(in.offset, in.size));
      if (!doc) {
        batch.undecodable = true;
        return;
      }
      PackDocumentBrief brief = pack_document_brief(*doc);
      brief.text = batch.in_list[i];
      batch.briefs.push_back(std::move(brief));
    } catch (...) {
      batch.thrown = std::current_exception();
      return;
    }
  }
}

}  // namespace quorvane
