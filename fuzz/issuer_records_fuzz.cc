// The issuer-side records read from arbitrary bytes, as a data pack or a
// stored column would hand them over. Beyond "no crash, no undefined
// behaviour", every record that reads must be written and read back to
// itself in both layouts, and a read that fails must say why.
//
// Input: byte 0 picks the record (and whether the bytes are a member list or
// one record); the rest is the JSON text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/address.h"
#include "model/issuer_snap.h"
#include "model/party.h"
#include "model/party_snap.h"
#include "model/profile.h"
#include "model/setup_records.h"
#include "model/signer.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

template <class T>
void round_trip(std::span<const std::uint8_t> input) {
  auto read = json::from_json_bytes<T>(input);
  if (!read) {
    check(!read.error().message.empty());
    return;
  }
  const std::string compact = json::to_json(*read);
  auto again = json::from_json_text<T>(compact);
  check(again.has_value() && *again == *read);
  const std::string pretty = json::to_pretty_json(*read, 1);
  auto from_pretty = json::from_json_bytes<T>(bytes_of(pretty));
  check(from_pretty.has_value() && *from_pretty == *read);
  auto tree = json::parse_value(compact);
  check(tree.has_value());
  auto from_tree = json::from_value<T>(*tree);
  check(from_tree.has_value() && *from_tree == *read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  switch (data[0] % 16) {
    case 0: round_trip<Profile>(input); break;
    case 1: round_trip<std::vector<Profile>>(input); break;
    case 2: round_trip<Address>(input); break;
    case 3: round_trip<Party>(input); break;
    case 4: round_trip<std::vector<Party>>(input); break;
    case 5: round_trip<Signer>(input); break;
    case 6: round_trip<std::vector<Signer>>(input); break;
    case 7: round_trip<IssuerSnap>(input); break;
    case 8: round_trip<PartySnap>(input); break;
    case 9: round_trip<std::vector<Defaults>>(input); break;
    case 10: round_trip<std::vector<MarkRef>>(input); break;
    default: {
      // The value road, as command arguments arrive.
      auto tree = json::parse_value(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
      if (!tree) return 0;
      auto p = json::from_value<Profile>(*tree);
      if (p) check(json::from_json_text<Profile>(json::to_json(*p)).value() == *p);
      auto s = json::from_value<IssuerSnap>(*tree);
      if (s) check(json::from_json_text<IssuerSnap>(json::to_json(*s)).value() == *s);
      (void)json::from_value<Party>(*tree);
      (void)json::from_value<Signer>(*tree);
      (void)json::from_value<PartySnap>(*tree);
      break;
    }
  }
  return 0;
}
