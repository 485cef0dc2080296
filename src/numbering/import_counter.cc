/*
 * Computes where a type's numbering goes on after an import. held_numbers_by_type reduces the
 * stored highs to one top number per year, merging through hold_number; counter_after_import then
 * weighs that map against the device's and the pack's counters without touching the database.
 */
#include "numbering/import_counter.h"

#include <algorithm>
#include <limits>

#include "db/documents.h"
#include "numbering/numbering.h"

namespace quorvane {

namespace {

// One past `top`, or `top` itself at the end of the range.
std::int64_t after(std::int64_t top) { return top == std::numeric_limits<std::int64_t>::max() ? top : top + 1; }

}  // namespace

void hold_number(HeldNumbers& held, std::int32_t year, std::int64_t number) {
  const auto [at, fresh] = held.try_emplace(year, number);
  if (!fresh) at->second = std::max(at->second, number);
}

TypeCounter counter_after_import(const std::optional<TypeCounter>& device, const TypeCounter& pack, bool after_max,
                                 bool reset_yearly, const HeldNumbers& held) {
  // The !device test comes first, so that neither this line nor the next reads an empty optional.
  // Equal next numbers keep the device's pair.
  const bool pack_chosen = !device || (after_max && pack.next_number > device->next_number);
  const TypeCounter& chosen = pack_chosen ? pack : *device;
  const std::optional<std::int32_t> device_year = device ? device->last_alloc_year : std::nullopt;
  if (reset_yearly && (device_year || pack.last_alloc_year)) {
    // Stands below every year, so a side without one loses the max; the condition above ensures
    // that at least one side has a year.
    constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();
    const std::int32_t year = std::max(device_year.value_or(kNone), pack.last_alloc_year.value_or(kNone));
    // A counter of an earlier year says nothing of this one's numbers.
    std::int64_t next = 1;
    // With after_max, a device at 57 in 2024 and a pack at 3 in 2025 give year 2025 and next 3; a
    // held 7 in 2025 then raises it to 8.
    const auto count_from = [&](const TypeCounter& side) {
      if (side.last_alloc_year == year) next = std::max(next, side.next_number);
    };
    if (device) count_from(*device);
    if (!device || after_max) count_from(pack);
    if (const auto top = held.find(year); top != held.end()) next = std::max(next, after(top->second));
    return TypeCounter{.next_number = next, .last_alloc_year = year};
  }
  std::int64_t next = chosen.next_number;
  // One running series spans the years here, year 0 included.
  for (const auto& [year, top] : held) next = std::max(next, after(top));
  return TypeCounter{.next_number = next, .last_alloc_year = chosen.last_alloc_year};
}

DbResult<std::map<std::string, HeldNumbers, std::less<>>> held_numbers_by_type(Connection& db,
                                                                               std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(const TypeNumberHighs highs, select_type_number_highs(db, profile_id));
  std::map<std::string, HeldNumbers, std::less<>> out;
  for (const auto& [type_id, by_year] : highs) {
    HeldNumbers& held = out[type_id];
    // Texts that read as one year (or as none, year 0) are held together.
    for (const auto& [text, number] : by_year) hold_number(held, issue_year(text), number);
  }
  return out;
}

}  // namespace quorvane
