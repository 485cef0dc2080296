// Feeds arbitrary bytes to the text, bytes and value readers of records
// with nested records, lists, maps, enumerations, optionals and a tagged
// record. Whatever reads must write and read back to the same record;
// whatever fails must fail with a positioned text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "json/records.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
void round_trip(const T& v) {
  const std::string compact = json::to_json(v);
  auto a = json::from_json_text<T>(compact);
  check(a && *a == v);
  auto b = json::from_json_text<T>(json::to_pretty_json(v, 1));
  check(b && *b == v);
  auto tree = json::parse_value(compact);
  check(bool(tree));
  auto c = json::from_value<T>(*tree);
  check(c && *c == v);
}

template <class T>
void exercise(std::string_view text) {
  auto r = json::from_json_text<T>(text);
  if (r) {
    round_trip(*r);
  } else {
    check(r.error().message.find(" at line ") != std::string::npos);
  }
  auto b = json::from_json_bytes<T>(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  check(bool(b) == bool(r));
  if (!b) check(b.error().message == r.error().message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  exercise<testrec::Probe>(text);
  exercise<testrec::Line>(text);
  exercise<std::vector<testrec::Totals>>(text);
  exercise<std::optional<testrec::Paper>>(text);

  auto v = json::parse_value(text);
  if (v) {
    // The tree writes and parses back to itself.
    auto again = json::parse_value(json::to_json(*v));
    check(again && *again == *v);
    auto p = json::from_value<testrec::Probe>(*v);
    if (p) round_trip(*p);
    auto l = json::from_value<testrec::Line>(*v);
    if (l) round_trip(*l);
    if (v->is_object()) {
      const json::Args args("fuzz", *v);
      (void)args.required<testrec::Payment>("payment");
      (void)args.optional<testrec::DateStyle>("style");
    }
  }
  return 0;
}
