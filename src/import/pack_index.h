#pragma once
// The per-document records of a pack held compactly, so that a book of a
// few hundred thousand documents costs tens of bytes a record while it is
// checked and imported, not a string and a map node for every field: each
// record's key and fields packed one after the other into one buffer, and
// found by key through an index of 4 bytes a record sorted by key.
//
// Fields are packed by FieldWriter and read back by FieldReader in the same
// order: whole numbers in variable-length bytes, texts after their length.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "money/records.h"
#include "util/chunked_bytes.h"

namespace quorvane {

// A record's key: a view of the records' bytes, or a key held as a UUID's
// 16 bytes there (a book's ids are UUIDs), whose text it makes when asked.
// view() is valid while both this and the records live; compare keys
// themselves where both may be UUIDs, which compares their bytes.
class RecordKey {
 public:
  explicit RecordKey(std::string_view text) : text_(text) {}
  explicit RecordKey(const std::uint8_t* uuid) : uuid_(uuid) {}
  std::string_view view() const;

  friend bool operator==(const RecordKey& a, const RecordKey& b) { return compare(a, b) == 0; }
  friend bool operator<(const RecordKey& a, const RecordKey& b) { return compare(a, b) < 0; }
  friend bool operator==(const RecordKey& a, std::string_view b) { return a.view() == b; }

 private:
  static int compare(const RecordKey& a, const RecordKey& b);
  std::string_view text_;
  const std::uint8_t* uuid_ = nullptr;
  mutable std::array<char, 36> made_{};
};

class PackedRecords {
 public:
  // Appends a record; index() must be called again before find().
  void add(std::string_view key, std::string_view fields);
  // Appends a record whose key is the key of record `record` of the
  // records refer_to() named: a list that names another's records by their
  // keys (the link members name documents by id) holds a position of a few
  // bytes for each in place of the key.
  void add_referring(std::size_t record, std::string_view fields);
  // The records add_referring() refers to, held as long as these are.
  void refer_to(std::shared_ptr<const PackedRecords> keys) { keys_ = std::move(keys); }
  // From now on (before any record is added; clear() keeps it), each
  // distinct fields text is held
  // once and a record holds its place among them: for lists whose fields
  // are mostly the same few ids (the party each document links to).
  void share_fields() { share_ = true; }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  RecordKey key(std::size_t i) const;
  std::string_view fields(std::size_t i) const;

  // Sorts the index by key, the records of one key in the order added;
  // nothing to do when nothing was added since.
  void index();
  bool indexed() const { return sorted_.size() == count_; }
  // The position of the last record added under `key`: where a list names
  // one document twice, its later record is the one that counts.
  std::optional<std::size_t> find(std::string_view key) const;
  // The fields of that record.
  std::optional<std::string_view> fields_of(std::string_view key) const;

  void clear();
  // Gives back the room reserved for records that never came.
  void shrink_to_fit();

  // The same keys and fields in the same order, however the keys are held.
  bool operator==(const PackedRecords& other) const;

 private:
  // The key that `in` starts with, which it then no longer holds.
  RecordKey key_at(std::string_view& in) const;
  // The bytes from record `i` on.
  std::string_view from(std::size_t i) const;
  // Appends the start of a record.
  void start_record();

  // Each record's key is written as a length times four and its bytes, as
  // the position of a record of keys_ times four plus one, or, for a UUID,
  // as 2 and its 16 bytes.
  ChunkedBytes bytes_;
  // Where every kStride-th record starts in bytes_ (its position there): the records between
  // are found by reading past those before them, a few varints each. The
  // checks find every document's links by key, each find a binary search
  // that reads a record at every step, so the stride is short: two bytes a
  // record.
  static constexpr std::size_t kStride = 4;
  std::vector<std::uint64_t> at_;
  std::size_t count_ = 0;
  std::vector<std::uint32_t> sorted_;  // record positions, by key
  std::shared_ptr<const PackedRecords> keys_;
  // The fields texts when they are shared, each once; a deque, so that
  // the views fields() gave stay valid as more are added.
  bool share_ = false;
  std::deque<std::string> shared_;
  std::unordered_map<std::string, std::uint32_t> shared_at_;  // owns its keys, so a copy stands alone
  // Writes `fields` as the record's fields, itself or its place in shared_.
  void put_fields(std::string_view fields);
};

class FieldWriter {
 public:
  void add(std::uint64_t v);
  void add_signed(std::int64_t v);
  void add_text(std::string_view s);
  std::string_view bytes() const { return out_; }
  void clear() { out_.clear(); }

 private:
  std::string out_;
};

// Reads what FieldWriter wrote, field for field; the packed bytes are this
// program's own, so a read past their end is a fault of the program.
class FieldReader {
 public:
  explicit FieldReader(std::string_view in) : in_(in) {}
  std::uint64_t take();
  std::int64_t take_signed();
  std::string_view take_text();

 private:
  std::string_view in_;
};

// A document's totals, packed and read back.
std::string pack_totals(const Totals& totals);
Totals unpack_totals(std::string_view fields);

}  // namespace quorvane
