#pragma once
// Bytes appended in runs and held in pieces of about a mebibyte, so that a
// buffer that grows with a book (a record for each of a few hundred
// thousand documents) never copies what it holds: a single growing string
// would hold its old and its doubled room at once as it moves, three times
// what it keeps, at the instant the peak is measured.
//
// What is appended between two start_run() calls stands contiguously in
// one piece, so a reader can walk a run from any position in it; a run
// starts a new piece only where the current one is nearly full. A position
// names a byte for as long as the bytes are held; views stay valid until
// the piece they lie in is appended to.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class ChunkedBytes {
 public:
  // The room a piece is given at first.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  // Marks where a new run may begin: the bytes appended from here on stand
  // together, in a new piece when the current one is nearly full.
  void start_run();
  void append(std::string_view bytes);
  void push_back(char c);

  // The position of the next byte appended, for from().
  std::uint64_t position() const;
  // The bytes from `position` to the end of its piece.
  std::string_view from(std::uint64_t position) const;

  // The pieces in order, each holding whole runs.
  const std::vector<std::string>& pieces() const { return pieces_; }
  bool empty() const { return pieces_.empty(); }

  void clear() { pieces_.clear(); }
  // Gives back the last piece's unused room.
  void shrink_to_fit();

  bool operator==(const ChunkedBytes&) const = default;

 private:
  std::string& last();
  std::vector<std::string> pieces_;
};

}  // namespace quorvane
