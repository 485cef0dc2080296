#pragma once
// A set of small values in an open-addressed table kept at most half full:
// what a whole book's import holds once per document (a claimed number, a
// planned file name), so that each costs one slot of 4 or 8 bytes rather
// than a tree node and its strings. A value is not 0 (0 marks a free
// slot); the caller names how a value is hashed and when two meet, so the
// table can hold a value that stands for a record kept elsewhere.
//
// Not thread-safe; a table is used by one thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane {

template <class Slot>
class OpenSlots {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The place of the held value that `matches(value)` accepts, probing from
  // `hash`, or the free place where such a value would go. Never on a
  // table that holds no place yet: see reserve.
  template <class Matches>
  std::size_t find(std::uint64_t hash, Matches&& matches) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = first_place(hash) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == 0 || matches(slots_[at])) return at;
    }
  }
  // Whether a value stands at place `at`, and which.
  bool held(std::size_t at) const { return slots_[at] != 0; }
  Slot operator[](std::size_t at) const { return slots_[at]; }

  // Holds `value` (not 0), whose hash is `hash`, at a free place: the one
  // find answered, or, when holding it would pass half full, a place found
  // again in the table grown to twice its size, where `hash_of(v)` places
  // every value already held.
  template <class HashOf>
  void put(std::size_t free_place, std::uint64_t hash, Slot value, HashOf&& hash_of) {
    if ((count_ + 1) * 2 > slots_.size()) {
      grow_to(std::max<std::size_t>(kFewest, slots_.size() * 2), hash_of);
      free_place = find(hash, [](Slot) { return false; });
    }
    slots_[free_place] = value;
    ++count_;
  }

  // Room for `values` values in all, so that the table of a whole book is
  // made once rather than grown (and held twice as it moves). Also makes
  // the first places of an empty table.
  template <class HashOf>
  void reserve(std::size_t values, HashOf&& hash_of) {
    std::size_t places = kFewest;
    while (places < values * 2) places *= 2;
    if (places > slots_.size()) grow_to(places, hash_of);
  }

 private:
  static constexpr std::size_t kFewest = 16;

  // A standard library's hash may be the identity: the upper bits of the
  // product pick the first place, spreading hashes that differ only there.
  static std::size_t first_place(std::uint64_t hash) {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32);
  }

  template <class HashOf>
  void grow_to(std::size_t places, HashOf&& hash_of) {
    std::vector<Slot> was(places);
    was.swap(slots_);
    const std::size_t mask = places - 1;
    for (const Slot value : was) {
      if (value == 0) continue;
      std::size_t at = first_place(hash_of(value)) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = value;
    }
  }

  std::vector<Slot> slots_{};
  std::size_t count_ = 0;
};

}  // namespace quorvane
