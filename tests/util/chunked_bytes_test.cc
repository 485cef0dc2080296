#include "util/chunked_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {
namespace {

// The room below which a run goes to a new piece.
constexpr std::size_t kNearlyFull = std::size_t{16} << 10;

// Fills the current piece so that `room` bytes of its capacity are left.
void fill_to_room(ChunkedBytes& bytes, std::size_t room) {
  bytes.start_run();
  const std::string& last = bytes.pieces().back();
  bytes.append(std::string(last.capacity() - last.size() - room, 'f'));
}

TEST(ChunkedBytes, ARunGoesToANewPieceOnlyWhenTheCurrentOneIsNearlyFull) {
  struct Case {
    std::size_t room;
    std::size_t run;
    std::size_t pieces;
  };
  const Case kCases[] = {
      {.room = kNearlyFull + 1, .run = 10, .pieces = 1},
      {.room = kNearlyFull, .run = 10, .pieces = 1},
      {.room = kNearlyFull - 1, .run = 10, .pieces = 2},
      {.room = 0, .run = 1, .pieces = 2},
      // A run longer than the room left, but started with room enough, stays
      // whole in its piece, which grows for it.
      {.room = kNearlyFull, .run = kNearlyFull * 2, .pieces = 1},
  };
  for (const Case& c : kCases) {
    ChunkedBytes bytes;
    fill_to_room(bytes, c.room);
    bytes.start_run();
    const std::uint64_t at = bytes.position();
    const std::string run(c.run, 'r');
    bytes.append(run);
    EXPECT_EQ(bytes.pieces().size(), c.pieces) << "room " << c.room;
    EXPECT_EQ(bytes.from(at), run) << "room " << c.room;
  }
}

TEST(ChunkedBytes, APositionNamesItsByteAcrossPieces) {
  ChunkedBytes bytes;
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(bytes.position(), 0u);
  bytes.append("first");
  const std::uint64_t second_at = bytes.position();
  bytes.push_back('+');
  bytes.append("second");
  fill_to_room(bytes, 0);
  bytes.start_run();
  const std::uint64_t third_at = bytes.position();
  bytes.append("third");
  bytes.push_back('!');

  ASSERT_EQ(bytes.pieces().size(), 2u);
  EXPECT_EQ(bytes.from(0).substr(0, 5), "first");
  EXPECT_EQ(bytes.from(second_at).substr(0, 7), "+second");
  EXPECT_EQ(bytes.from(third_at), "third!");
  EXPECT_EQ(bytes.pieces()[1], "third!");

  // A view of an earlier piece outlives appends to a later one.
  const std::string_view held = bytes.from(second_at).substr(0, 7);
  bytes.append(std::string(4096, 'x'));
  EXPECT_EQ(held, "+second");
}

TEST(ChunkedBytes, ClearShrinkAndEquality) {
  ChunkedBytes a;
  ChunkedBytes b;
  a.append("same");
  b.append("same");
  EXPECT_EQ(a, b);
  b.push_back('!');
  EXPECT_NE(a, b);

  a.shrink_to_fit();
  EXPECT_LT(a.pieces().back().capacity(), ChunkedBytes::kPiece);
  EXPECT_EQ(a.from(0), "same");

  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.position(), 0u);
}

// A position the bytes do not hold is a fault of the program.
TEST(ChunkedBytes, StopsTheProgramAtAPositionItDoesNotHold) {
  ChunkedBytes bytes;
  bytes.append("abc");
  const std::uint64_t kNotHeld[] = {4, std::uint64_t{1} << 32};
  for (const std::uint64_t at : kNotHeld) {
    EXPECT_DEATH((void)bytes.from(at), "check failed") << at;
  }
  EXPECT_EQ(bytes.from(3), "");
}

}  // namespace
}  // namespace quorvane
