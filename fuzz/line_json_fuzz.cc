// The readers of the document-side records from arbitrary bytes: the pack
// members and database columns (bytes and text readers) and the command
// arguments (value reader). Beyond "no crash, no undefined behaviour", every
// value that reads must write and read back to itself, on both roads.
//
// Input: byte 0 picks the record, the rest is the JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/batch.h"
#include "model/catalog.h"
#include "model/document.h"
#include "model/line_json.h"
#include "model/pack.h"
#include "model/payment.h"
#include "model/recurring.h"
#include "model/status.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
void round_trip(std::span<const std::uint8_t> bytes) {
  auto read = json::from_json_bytes<T>(bytes);
  if (read) {
    check(json::from_json_text<T>(json::to_json(*read)).value() == *read);
    check(json::from_json_text<T>(json::to_pretty_json(*read)).value() == *read);
  }
  auto value = json::parse_value(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!value) return;
  auto from_value = json::from_value<T>(*value);
  if (from_value) check(json::from_json_text<T>(json::to_json(*from_value)).value() == *from_value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 12) {
    case 0: round_trip<std::vector<Line>>(bytes); break;
    case 1: round_trip<Totals>(bytes); break;
    case 2: round_trip<std::vector<CatalogLine>>(bytes); break;
    case 3: round_trip<std::vector<Payment>>(bytes); break;
    case 4: round_trip<Manifest>(bytes); break;
    case 5: round_trip<std::vector<DocumentTotals>>(bytes); break;
    case 6: round_trip<std::vector<LineAmountsText>>(bytes); break;
    case 7: round_trip<std::vector<LineAmounts>>(bytes); break;
    case 8: round_trip<Recurring>(bytes); break;
    case 9: round_trip<std::vector<BatchRow>>(bytes); break;
    case 10: round_trip<DocumentFilter>(bytes); break;
    case 11: round_trip<ProfileSelection>(bytes); break;
  }
  return 0;
}
