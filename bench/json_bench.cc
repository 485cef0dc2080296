// Reading and writing a JSON array of a few thousand records, beside
// RapidJSON's own SAX parse of the same bytes into a null handler and
// rapidjson::Writer writing the same data. Goals: the typed reader within
// 1.5x of the bare parse, the compact writer no slower than RapidJSON's.

#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace quorvane::bench {

// Times four jobs over one fixed set of generated records: parsing their JSON into typed structs,
// parsing the same text with RapidJSON into a handler that keeps nothing, and writing the records
// with each library. The records and their text are built once, on first use, and shared by the
// benchmarks that need them. Each benchmark fetches its input before its timed loop, so building
// it is not measured. RatioReporter gathers the times while the benchmarks run, and main divides
// them in pairs afterwards.
struct TaxRow {
  std::int64_t rate = 0;
  std::int64_t net = 0;
  std::int64_t tax = 0;
};

struct LineRec {
  std::string id;
  std::string description;
  std::int64_t quantity = 0;
  std::int64_t unit_price = 0;
  std::int64_t tax_rate = 0;
  std::optional<std::int64_t> discount;
  double width = 0;
  bool taxable = false;
  std::optional<std::string> note;
  std::vector<TaxRow> rows;
};

}  // namespace quorvane::bench

// An explicit specialization has to be declared before the first use that would instantiate it, so
// both Record descriptions stand ahead of the benchmarks that call to_json and from_json_text.
template <>
struct quorvane::json::Record<quorvane::bench::TaxRow> {
  using R = quorvane::bench::TaxRow;
  static constexpr std::string_view name = "TaxRow";
  static constexpr auto fields = std::make_tuple(field("rate", &R::rate), field("net", &R::net), field("tax", &R::tax));
};

template <>
struct quorvane::json::Record<quorvane::bench::LineRec> {
  using R = quorvane::bench::LineRec;
  static constexpr std::string_view name = "LineRec";
  // Pairs each JSON key with its member. The two std::optional members go through optional().
  // BM_RapidJsonWriter spells out the same keys in the same order by hand, so a field added here
  // has to be added there too or the two writers no longer do equal work.
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("description", &R::description), field("quantity", &R::quantity),
      field("unit_price", &R::unit_price), field("tax_rate", &R::tax_rate), optional("discount", &R::discount),
      field("width", &R::width), defaulted("taxable", &R::taxable), optional("note", &R::note),
      defaulted("rows", &R::rows));
};

namespace quorvane::bench {
namespace {

constexpr int kRecords = 5000;

const std::vector<LineRec>& records() {
  // The function-local static is filled by the lambda on the first call only, so later calls
  // return the same vector and the reference stays valid while benchmarks run.
  static const std::vector<LineRec> recs = [] {
    std::vector<LineRec> out;
    out.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      LineRec r;
      char id[40];
      // The id is always 36 characters plus the terminator, which fits in 40. The largest i, 4999,
      // gives 1387 in hex and 39587081 for the product; a kRecords beyond about 271,000 would
      // overflow the int multiplication.
      std::snprintf(id, sizeof id, "3f2b%04x-9c1d-4e7a-8b2f-%012d", i, i * 7919);
      r.id = id;
      // The quotes need escaping in JSON and the last letter is two UTF-8 bytes, so strings are
      // not a plain ASCII copy.
      r.description = "Consulting hours, phase " + std::to_string(i % 17) + " \"review\" caf\xC3\xA9";
      r.quantity = 100 + i % 900;
      r.unit_price = 12345 + i * 3;
      r.tax_rate = (i % 3) * 5000;
      // Discounts appear on every fourth record and notes on every fifth, so records with both,
      // either and neither all occur; record 0 has both.
      if (i % 4 == 0) r.discount = 250 + i;
      // Steps of a quarter from 12.5 to 14.75 are exact in binary, so the doubles have short
      // decimal forms.
      r.width = 12.5 + (i % 10) * 0.25;
      r.taxable = i % 2 == 0;
      if (i % 5 == 0) r.note = "Delivered on site\nsecond line";
      // Integer division drops the remainder: for i = 1, 101 * 12348 / 100 gives a net of 12471.
      r.rows = {{.rate = r.tax_rate, .net = r.quantity * r.unit_price / 100, .tax = r.quantity * r.tax_rate / 1000}};
      out.push_back(std::move(r));
    }
    return out;
  }();
  return recs;
}

const std::string& text() {
  static const std::string t = json::to_json(records());
  return t;
}

void BM_TypedReader(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    // The result is destroyed at the end of each pass, so the time includes freeing the records as
    // well as building them.
    auto r = json::from_json_text<std::vector<LineRec>>(t);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(t.size()));
}
BENCHMARK(BM_TypedReader);

void BM_RapidJsonSaxNull(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    rapidjson::Reader reader;
    // StringStream reads up to the terminating null and takes no length, hence c_str().
    rapidjson::StringStream ss(t.c_str());
    // The base handler accepts every event and stores nothing, leaving only the cost of tokenizing
    // and converting values.
    rapidjson::BaseReaderHandler<> handler;
    auto r = reader.Parse(ss, handler);
    if (r.IsError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(t.size()));
}
BENCHMARK(BM_RapidJsonSaxNull);

void BM_CompactWriter(benchmark::State& state) {
  const auto& recs = records();
  std::size_t n = 0;
  for (auto _ : state) {
    std::string out = json::to_json(recs);
    // The records never change, so each pass yields the same size and the last one stands for all.
    n = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_CompactWriter);

void BM_RapidJsonWriter(benchmark::State& state) {
  const auto& recs = records();
  std::size_t n = 0;
  for (auto _ : state) {
    // A new buffer each pass makes its growth part of the time, as it is for the string returned
    // in BM_CompactWriter.
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartArray();
    for (const LineRec& r : recs) {
      w.StartObject();
      w.Key("id");
      w.String(r.id.data(), static_cast<rapidjson::SizeType>(r.id.size()));
      w.Key("description");
      w.String(r.description.data(), static_cast<rapidjson::SizeType>(r.description.size()));
      w.Key("quantity");
      w.Int64(r.quantity);
      w.Key("unit_price");
      w.Int64(r.unit_price);
      w.Key("tax_rate");
      w.Int64(r.tax_rate);
      if (r.discount) {
        w.Key("discount");
        w.Int64(*r.discount);
      }
      w.Key("width");
      w.Double(r.width);
      w.Key("taxable");
      w.Bool(r.taxable);
      if (r.note) {
        w.Key("note");
        w.String(r.note->data(), static_cast<rapidjson::SizeType>(r.note->size()));
      }
      w.Key("rows");
      w.StartArray();
      for (const TaxRow& row : r.rows) {
        w.StartObject();
        w.Key("rate");
        w.Int64(row.rate);
        w.Key("net");
        w.Int64(row.net);
        w.Key("tax");
        w.Int64(row.tax);
        w.EndObject();
      }
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    n = sb.GetSize();
    benchmark::DoNotOptimize(sb.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RapidJsonWriter);

// Keeps each benchmark's best time per iteration so main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions the library also reports aggregates such as the mean; those and failed
      // runs are left out of the best times.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // Process CPU time, and with repetitions the best run: the machine's
      // other load only ever adds time.
      const std::string name = r.run_name.function_name;
      // This is time per iteration in the benchmark's own unit, nanoseconds by default. main
      // divides by 1e6 to print milliseconds, so giving one of these benchmarks another Unit()
      // would break the printed times.
      const double t = r.GetAdjustedCPUTime();
      auto it = times.find(name);
      if (it == times.end() || t < it->second) times[name] = t;
    }
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace quorvane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv; anything left over ends the program with
  // status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& t = reporter.times;
  // A filter or an error can leave a benchmark without a time. Checking both names first keeps
  // operator[] from inserting a zero and dividing by it.
  if (t.count("BM_TypedReader") && t.count("BM_RapidJsonSaxNull")) {
    std::printf("typed reader %.3f ms vs RapidJSON SAX null parse %.3f ms (CPU): ratio %.2f (goal <= 1.5)\n",
                t["BM_TypedReader"] / 1e6, t["BM_RapidJsonSaxNull"] / 1e6,
                t["BM_TypedReader"] / t["BM_RapidJsonSaxNull"]);
  }
  if (t.count("BM_CompactWriter") && t.count("BM_RapidJsonWriter")) {
    std::printf("compact writer %.3f ms vs rapidjson::Writer %.3f ms (CPU): ratio %.2f (goal <= 1.0)\n",
                t["BM_CompactWriter"] / 1e6, t["BM_RapidJsonWriter"] / 1e6,
                t["BM_CompactWriter"] / t["BM_RapidJsonWriter"]);
  }
  return 0;
}
