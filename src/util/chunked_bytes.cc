#include "util/chunked_bytes.h"

#include "util/result.h"

namespace quorvane {
namespace {

// A run starts a new piece when less than this is left in the current one,
// so a piece wastes at most this much of its room.
constexpr std::size_t kNearlyFull = std::size_t{16} << 10;

}  // namespace

std::string& ChunkedBytes::last() {
  if (pieces_.empty()) start_run();
  return pieces_.back();
}

void ChunkedBytes::start_run() {
  if (!pieces_.empty() && pieces_.back().capacity() - pieces_.back().size() >= kNearlyFull) return;
  pieces_.emplace_back().reserve(kPiece);
}

void ChunkedBytes::append(std::string_view bytes) { last().append(bytes); }

void ChunkedBytes::push_back(char c) { last().push_back(c); }

std::uint64_t ChunkedBytes::position() const {
  if (pieces_.empty()) return 0;
  QV_CHECK(pieces_.back().size() <= 0xffffffffu);
  return (static_cast<std::uint64_t>(pieces_.size() - 1) << 32) | pieces_.back().size();
}

std::string_view ChunkedBytes::from(std::uint64_t position) const {
  const std::size_t piece = static_cast<std::size_t>(position >> 32);
  const std::size_t at = static_cast<std::size_t>(position & 0xffffffffu);
  QV_CHECK(piece < pieces_.size() && at <= pieces_[piece].size());
  return std::string_view(pieces_[piece]).substr(at);
}

void ChunkedBytes::shrink_to_fit() {
  if (!pieces_.empty()) pieces_.back().shrink_to_fit();
}

}  // namespace quorvane
