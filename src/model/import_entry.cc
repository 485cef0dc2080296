/*
 * Decides what an import does with each document of a pack, and stores the resulting entries
 * packed in bytes until they are written as a JSON list. The classifier remembers claimed numbers
 * only as places in the pack and reads the texts again through the caller's function. push_back
 * and for_each are the two halves of one byte format, so a change to either must be made in both.
 */
#include "model/import_entry.h"

#include <limits>

#include "util/uuid.h"
#include "util/varint.h"

namespace quorvane {

namespace {

std::string_view take_text(std::string_view& in) {
  const auto n = static_cast<std::size_t>(take_varint(in));
  // A view into the same bytes, not a copy; n must not exceed what is left, as remove_prefix
  // requires.
  const std::string_view text = in.substr(0, n);
  in.remove_prefix(n);
  return text;
}

// An entry's head byte: its status in the low two bits, then whether it
// carries a move, the move's two statuses (two bits each), and whether its
// id is held as a UUID's bytes.
constexpr unsigned char kStatusBits = 0x03;
constexpr unsigned char kMoved = 0x04;
constexpr int kFromShift = 3;
constexpr int kToShift = 5;
constexpr unsigned char kUuidId = 0x80;
// Two bits hold 0 to 3; a fifth status would spill into the neighbouring bits, so it stops the
// build.
static_assert(EnumTraits<ImportEntryStatus>::names.size() <= 4 && EnumTraits<Status>::names.size() <= 4);

std::size_t hash_of(std::string_view profile_id, std::string_view number) {
  // With a plain XOR, a profile id and a number of equal text would always hash to 0.
  return std::hash<std::string_view>{}(number) ^ (std::hash<std::string_view>{}(profile_id) * 0x9e3779b97f4a7c15ULL);
}

}  // namespace

ImportEntryStatus ImportDocumentClassifier::classify(std::uint32_t at, std::string_view profile_id,
                                                     const std::optional<std::string>& number_text,
                                                     OnDevice on_device, bool number_taken_on_device) {
  // A kept copy returns before the table is touched, so it claims no number.
  if (on_device == OnDevice::kept) return ImportEntryStatus::already_present;
  const ImportEntryStatus stored = on_device == OnDevice::replaced ? ImportEntryStatus::updated : ImportEntryStatus::new_;
  if (!number_text) return stored;
  const auto hash_of_held = [this](std::uint32_t held) { return hash_of_claim(held); };
  claims_.reserve(0, hash_of_held);
  const std::uint64_t hash = hash_of(profile_id, *number_text);
  // Equal hashes may come from different texts, so the profile and number themselves are compared.
  // If places 4 and 9 share both, 4 is held as 5, and 9 then finds that claim and is a duplicate.
  const std::size_t place = claims_.find(hash, [&](std::uint32_t held) {
    const auto [claim_profile, claim_number] = claim_of_(held - 1);
    return claim_profile == profile_id && claim_number == *number_text;
  });
  if (number_taken_on_device || claims_.held(place)) return ImportEntryStatus::duplicate;
  // At the largest value, at + 1 would wrap to 0, the mark of a free slot.
  QV_CHECK(at < std::numeric_limits<std::uint32_t>::max());
  claims_.put(place, hash, at + 1, hash_of_held);
  return stored;
}

std::uint64_t ImportDocumentClassifier::hash_of_claim(std::uint32_t held) const {
  const auto [profile_id, number] = claim_of_(held - 1);
  // Must give the hash classify computed for this claim, so claim_of_ has to return the same texts
  // each time.
  return hash_of(profile_id, number.value_or(""));
}

void ImportDocumentClassifier::reserve(std::size_t claims) {
  claims_.reserve(claims, [this](std::uint32_t held) { return hash_of_claim(held); });
}

void ImportDocumentEntries::push_back(const ImportDocumentEntry& e) {
  // Keeps the entry's bytes together in one piece, as for_each reads a whole entry from a single
  // view.
  bytes_.start_run();
  // A UUID id (a book's are) is held in 16 bytes, its status flagged.
  const std::optional<UuidBytes> uuid = uuid_bytes(e.id);
  unsigned head = static_cast<unsigned char>(e.status) | (uuid ? kUuidId : 0);
  if (e.move) {
    // Status 3 with a move from 1 to 2 gives 3 + 4 + 8 + 64 = 0x4F, or 0xCF with a UUID id.
    head |= kMoved | static_cast<unsigned>(e.move->from) << kFromShift | static_cast<unsigned>(e.move->to) << kToShift;
  }
  bytes_.push_back(static_cast<char>(head));
  if (uuid) {
    bytes_.append(std::string_view(reinterpret_cast<const char*>(uuid->data()), uuid->size()));
  } else {
    append_varint(bytes_, e.id.size());
    bytes_.append(e.id);
  }
  // The number's length plus one; 0 for none.
  append_varint(bytes_, e.number_text ? e.number_text->size() + 1 : 0);
  // A four-byte number is preceded by 5; a present but empty one by 1, which keeps it apart from
  // an absent one.
  if (e.number_text) bytes_.append(*e.number_text);
  ++count_;
}

void ImportDocumentEntries::for_each(const std::function<void(const ImportDocumentEntry&)>& each) const {
  // Each entry stands whole in one piece, the pieces in order.
  std::size_t piece = 0;
  std::string_view in;
  // One entry is reused for all, so the callee must copy what it wants to keep, and the optional
  // members are reset each time round.
  ImportDocumentEntry e;
  for (std::size_t i = 0; i < count_; ++i) {
    while (in.empty()) in = bytes_.pieces()[piece++];
    const auto head = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    e.status = static_cast<ImportEntryStatus>(head & kStatusBits);
    e.move.reset();
    if ((head & kMoved) != 0) {
      e.move = StatusMove{.from = static_cast<Status>((head >> kFromShift) & 3),
                          .to = static_cast<Status>((head >> kToShift) & 3)};
    }
    if ((head & kUuidId) != 0) {
      e.id.resize(kUuidTextSize);
      write_uuid_text(std::span<const std::uint8_t, 16>(reinterpret_cast<const std::uint8_t*>(in.data()), 16),
                      e.id.data());
      in.remove_prefix(16);
    } else {
      e.id = take_text(in);
    }
    const auto number = static_cast<std::size_t>(take_varint(in));
    e.number_text.reset();
    if (number != 0) {
      e.number_text = std::string(in.substr(0, number - 1));
      in.remove_prefix(number - 1);
    }
    each(e);
  }
}

std::string import_documents_json(const ImportDocumentEntries& entries) {
  std::string out = "[";
  entries.for_each([&](const ImportDocumentEntry& e) {
    // Anything beyond the opening bracket means an entry came before; no entries give "[]".
    if (out.size() > 1) out += ',';
    out += json::to_json(e);
  });
  out += ']';
  return out;
}

}  // namespace quorvane
