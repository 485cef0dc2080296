/*
 * Keeps a list of keyed records as one run of bytes and finds them again by position or by key. A
 * record is a header that tells how its key is held, the key where the header does not already say
 * it, then its fields or their place among shared texts. Reading by position starts at a noted
 * offset and steps over the records before the one wanted; reading by key is a binary search over
 * sorted positions, so index() has to run after the last add and before find(). The field writer
 * and reader, and the totals packed with them, store no names or types, so both sides must keep
 * the same order.
 */
#include "import/pack_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "util/result.h"
#include "util/uuid.h"
#include "util/varint.h"

namespace quorvane {
namespace {

// Takes a length and that many bytes off the front of `in` and answers a view of them, not a copy.
// The length is checked against what is left before it is narrowed to size_t or used.
std::string_view get_text(std::string_view& in) {
  const std::uint64_t n = take_varint(in);
  QV_CHECK(n <= in.size());
  const std::string_view text = in.substr(0, static_cast<std::size_t>(n));
  in.remove_prefix(static_cast<std::size_t>(n));
  return text;
}

// How a key is held (the low two bits of its header).
enum KeyForm : std::uint64_t { kText = 0, kReferring = 1, kUuid = 2 };

}  // namespace

// A UUID's text is written into this key's own array, so a view taken from a temporary key ends
// with that key, while a text key's view points at the bytes it was made from.
std::string_view RecordKey::view() const {
  if (uuid_ == nullptr) return text_;
  write_uuid_text(std::span<const std::uint8_t, 16>(uuid_, 16), made_.data());
  return std::string_view(made_.data(), made_.size());
}

// Two UUIDs compare without making their texts. A mixed pair falls back to text; as the hyphens
// stand at fixed places, UUID texts sort as their bytes do, and the two ways give one order.
int RecordKey::compare(const RecordKey& a, const RecordKey& b) {
  if (a.uuid_ != nullptr && b.uuid_ != nullptr) return std::memcmp(a.uuid_, b.uuid_, 16);
  return a.view().compare(b.view());
}

void PackedRecords::add(std::string_view key, std::string_view fields) {
  start_record();
  if (const std::optional<UuidBytes> uuid = uuid_bytes(key)) {
    append_varint(bytes_, kUuid);
    bytes_.append(std::string_view(reinterpret_cast<const char*>(uuid->data()), uuid->size()));
  } else {
    // A key of 5 bytes has the header 5 * 4 + 0 = 20, a reference to record 3 has 3 * 4 + 1 = 13,
    // and a UUID has plain 2, its length being fixed.
    append_varint(bytes_, (static_cast<std::uint64_t>(key.size()) << 2) | kText);
    bytes_.append(key);
  }
  put_fields(fields);
  // With the positions dropped, indexed() answers false until index() runs again, so find() cannot
  // miss the new record unnoticed.
  sorted_.clear();
}

void PackedRecords::add_referring(std::size_t record, std::string_view fields) {
  QV_CHECK(keys_ != nullptr && record < keys_->size());
  start_record();
  append_varint(bytes_, (static_cast<std::uint64_t>(record) << 2) | kReferring);
  put_fields(fields);
  sorted_.clear();
}

void PackedRecords::put_fields(std::string_view fields) {
  if (!share_) {
    append_varint(bytes_, fields.size());
    bytes_.append(fields);
    return;
  }
  // The next free place is offered with the text; a text already known keeps its old one. Adding
  // "a", "b", "a" writes the places 0, 1, 0.
  const auto [at, fresh] = shared_at_.try_emplace(std::string(fields), static_cast<std::uint32_t>(shared_.size()));
  if (fresh) {
    QV_CHECK(shared_.size() < std::numeric_limits<std::uint32_t>::max());
    shared_.emplace_back(fields);
  }
  append_varint(bytes_, at->second);
}

RecordKey PackedRecords::key_at(std::string_view& in) const {
  const std::uint64_t head = take_varint(in);
  // A reference has no bytes after its header, so `in` already stands at the fields here.
  if ((head & 3) == kReferring) return keys_->key(static_cast<std::size_t>(head >> 2));
  const std::uint64_t n = (head & 3) == kUuid ? 16 : head >> 2;
  QV_CHECK(n <= in.size());
  const std::string_view held = in.substr(0, static_cast<std::size_t>(n));
  in.remove_prefix(static_cast<std::size_t>(n));
  if ((head & 3) == kUuid) return RecordKey(reinterpret_cast<const std::uint8_t*>(held.data()));
  return RecordKey(held);
}

// Must run before a byte of the record is written, since the position noted is where its header
// goes. The count stays within 32 bits because sorted_ holds positions of that width.
void PackedRecords::start_record() {
  QV_CHECK(count_ < std::numeric_limits<std::uint32_t>::max());
  if (count_ % kStride == 0) {
    // The records read past from this one on stand together.
    bytes_.start_run();
    at_.push_back(bytes_.position());
  }
  ++count_;
}

std::string_view PackedRecords::from(std::size_t i) const {
  QV_CHECK(i < count_);
  // For record 10 with a stride of 4, this starts at record 8, whose offset is at_[2], and steps
  // over two records.
  std::string_view in = bytes_.from(at_[i / kStride]);
  for (std::size_t skip = i % kStride; skip > 0; --skip) {
    // A key held by place is its header alone; one held as text or as a
    // UUID, its bytes too.
    const std::uint64_t head = take_varint(in);
    if ((head & 3) == kText) in.remove_prefix(static_cast<std::size_t>(head >> 2));
    if ((head & 3) == kUuid) in.remove_prefix(16);
    if (share_) {
      (void)take_varint(in);
    } else {
      in.remove_prefix(static_cast<std::size_t>(take_varint(in)));
    }
  }
  return in;
}

RecordKey PackedRecords::key(std::size_t i) const {
  std::string_view in = from(i);
  return key_at(in);
}

// The key is read just to move past it. The view points into shared_ when fields are shared, else
// into the packed bytes.
std::string_view PackedRecords::fields(std::size_t i) const {
  std::string_view in = from(i);
  (void)key_at(in);
  if (share_) return shared_[static_cast<std::size_t>(take_varint(in))];
  return get_text(in);
}

void PackedRecords::index() {
  if (indexed()) return;
  sorted_.resize(count_);
  // Starting from the order added, the stable sort leaves equal keys in that order, which find()
  // relies on. Keys b, a, b give the positions 1, 0, 2.
  std::iota(sorted_.begin(), sorted_.end(), 0u);
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
}

std::optional<std::size_t> PackedRecords::find(std::string_view k) const {
  QV_CHECK(indexed());
  // Sought as it is held, so that UUIDs compare as bytes.
  const std::optional<UuidBytes> uuid = uuid_bytes(k);
  const RecordKey sought = uuid ? RecordKey(uuid->data()) : RecordKey(k);
  // This lands on the first record with a greater key, so the one before it is the last with a key
  // not greater: the latest duplicate, or a different key when there is no match.
  const auto after = std::upper_bound(sorted_.begin(), sorted_.end(), sought,
                                      [&](const RecordKey& v, std::uint32_t r) { return v < key(r); });
  if (after == sorted_.begin() || !(key(*(after - 1)) == sought)) return std::nullopt;
  return *(after - 1);
}

std::optional<std::string_view> PackedRecords::fields_of(std::string_view k) const {
  const std::optional<std::size_t> at = find(k);
  if (!at) return std::nullopt;
  return fields(*at);
}

// Compares what the records read back as, not the buffers, since one side may share its fields or
// refer to keys that the other spells out.
bool PackedRecords::operator==(const PackedRecords& other) const {
  if (size() != other.size()) return false;
  for (std::size_t i = 0; i < size(); ++i) {
    if (key(i) != other.key(i) || fields(i) != other.fields(i)) return false;
  }
  return true;
}

void PackedRecords::clear() {
  bytes_.clear();
  at_.clear();
  count_ = 0;
  sorted_.clear();
  // The referred records are let go too, so refer_to() is needed again before add_referring().
  keys_.reset();
  shared_.clear();
  shared_at_.clear();
}

void PackedRecords::shrink_to_fit() {
  bytes_.shrink_to_fit();
  at_.shrink_to_fit();
  sorted_.shrink_to_fit();
}

void FieldWriter::add(std::uint64_t v) { append_varint(out_, v); }

void FieldWriter::add_signed(std::int64_t v) {
  // Zigzag, so that small amounts either side of zero stay short.
  const auto u = static_cast<std::uint64_t>(v);
  // For -3 the shifted value is -6 in two's complement, and flipping its bits gives 5; 3 gives 6.
  append_varint(out_, (u << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0));
}

void FieldWriter::add_text(std::string_view s) {
  append_varint(out_, s.size());
  out_.append(s);
}

std::uint64_t FieldReader::take() { return take_varint(in_); }

std::int64_t FieldReader::take_signed() {
  const std::uint64_t u = take_varint(in_);
  // The low bit becomes a mask of all ones or all zeros: 5 gives 2 with its bits flipped, which is
  // -3, and 6 gives 3.
  return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

std::string_view FieldReader::take_text() { return get_text(in_); }

std::string pack_totals(const Totals& t) {
  FieldWriter w;
  w.add_signed(t.net);
  w.add_signed(t.discount);
  w.add_signed(t.tax);
  w.add_signed(t.gross);
  // The row count goes ahead of the rows, as nothing else marks where they end; unpack_totals
  // reads it to know how many to take.
  w.add(t.breakdown.size());
  for (const TaxBreakdownRow& row : t.breakdown) {
    w.add_signed(row.rate);
    w.add_signed(row.net);
    w.add_signed(row.tax);
  }
  return std::string(w.bytes());
}

Totals unpack_totals(std::string_view fields) {
  FieldReader r(fields);
  Totals t;
  t.net = r.take_signed();
  t.discount = r.take_signed();
  t.tax = r.take_signed();
  t.gross = r.take_signed();
  const std::uint64_t rows = r.take();
  for (std::uint64_t i = 0; i < rows; ++i) {
    TaxBreakdownRow row;
    row.rate = r.take_signed();
    row.net = r.take_signed();
    row.tax = r.take_signed();
    t.breakdown.push_back(row);
  }
  return t;
}

}  // namespace quorvane
