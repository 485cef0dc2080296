// Cost of the money road: a document's totals from its lines (which should
// grow linearly with the number of lines), and reading and printing amounts
// in bulk.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "money/decimal.h"
#include "money/line.h"

namespace quorvane {
namespace {

// Lines with five tax rates and a mix of no discount, rate and fixed
// discounts, deterministic so that runs compare.
std::vector<Line> make_lines(std::size_t n) {
  // Indexed by i % 5 while the discount kind follows i % 3, so each pairing of rate and discount
  // comes round once in every 15 lines.
  static constexpr std::int64_t kRates[] = {0, 5500, 7000, 19000, 20000};
  std::vector<Line> lines;
  lines.reserve(n);
  std::uint64_t seed = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    // A linear congruential step with a fixed seed; unsigned overflow wraps modulo 2^64, which is
    // the modulus it relies on. The fields below shift the seed right first because the low bits
    // of such a generator repeat after short periods.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Quantities fall in 100 to 999 and unit prices in 1,000,000 to 500,999,999, so neither is
    // zero or negative.
    Line line{.id = "line", .description = "item", .qty = static_cast<std::int64_t>(100 + (seed >> 40) % 900),
              .unit_price = static_cast<std::int64_t>(1'000'000 + (seed >> 20) % 500'000'000),
              .tax_rate = kRates[i % 5]};
    // Lines with i % 3 == 0 keep the discount a Line starts with.
    if (i % 3 == 1) line.discount = Discount::rate(static_cast<std::int64_t>((seed >> 8) % 20000));
    if (i % 3 == 2) line.discount = Discount::fixed(static_cast<std::int64_t>((seed >> 8) % 100));
    lines.push_back(std::move(line));
  }
  return lines;
}

void BM_DocumentTotals(benchmark::State& state) {
  const auto lines = make_lines(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto totals = compute_totals(lines, PricesIncludeTax::No);
    benchmark::DoNotOptimize(totals);
  }
  // Gives the fit requested by Complexity(oN) its n; without it the three sizes could not be set
  // against a linear curve.
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DocumentTotals)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

void BM_DocumentTotalsInclusive(benchmark::State& state) {
  // The middle size of BM_DocumentTotals, so the two price modes can be compared at equal length.
  const auto lines = make_lines(1000);
  for (auto _ : state) {
    auto totals = compute_totals(lines, PricesIncludeTax::Yes);
    benchmark::DoNotOptimize(totals);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DocumentTotalsInclusive);

constexpr std::size_t kAmounts = 100'000;

std::vector<std::string> make_texts() {
  std::vector<std::string> texts;
  texts.reserve(kAmounts);
  // The remainder keeps amounts within 0 to 99,999,999: i = 12,628 gives 100,001,132, which
  // becomes 1,132.
  for (std::size_t i = 0; i < kAmounts; ++i)
    texts.push_back(format_scaled_decimal(static_cast<std::int64_t>(i * 7919 % 100'000'000), 2, 0));
  return texts;
}

void BM_ParseAmounts(benchmark::State& state) {
  const auto texts = make_texts();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const std::string& t : texts) sum += *parse_decimal_i64(t, 2);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_ParseAmounts)->Unit(benchmark::kMillisecond);

void BM_FormatAmounts(benchmark::State& state) {
  // The benchmark's argument is the style's numeric value, so results are listed under 0 and 2.
  const auto style = static_cast<NumberStyle>(state.range(0));
  for (auto _ : state) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < kAmounts; ++i) {
      // Amounts run from -5,000,000,000 to 5,472,795,271, turning positive at i = 47,743, so both
      // signs are formatted.
      std::string text = format_money_amount(static_cast<std::int64_t>(i * 104729) - 5'000'000'000, 2, style);
      chars += text.size();
    }
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_FormatAmounts)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Appending into one buffer: the report writers' road, no allocation per amount.
void BM_AppendAmounts(benchmark::State& state) {
  std::string out;
  out.reserve(kAmounts * 24);
  for (auto _ : state) {
    // Empties the text but keeps the buffer for the next iteration.
    out.clear();
    for (std::size_t i = 0; i < kAmounts; ++i) {
      // The same amounts as in BM_FormatAmounts, so the two differ in how the text is delivered.
      append_money_amount(out, static_cast<std::int64_t>(i * 104729) - 5'000'000'000, 2,
                          NumberStyle::period_thousands_comma_decimal);
      out += ';';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_AppendAmounts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
