// Compile + archival PDF export of a one-page invoice (twenty rows, a logo,
// an Arabic line) through the C++ world, warm, against the same markup
// sequence compiled and exported by the engine package alone (a node script,
// bench/engine_direct.js); the first compile after start; and the helper's
// resident memory over many different documents, which recycling bounds.
//
// The goal: the world adds at most 15 % to the engine's own time.
//
// Full run: `engine_bench` (7 alternating blocks of 30 runs a side, 2,000
// documents). With a
// tiny --benchmark_min_time (as CI runs it) the counts shrink to keep the
// run short; QV_ENGINE_BENCH_DOCUMENTS sets the document count explicitly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "render/world.h"

namespace quorvane {
namespace {

// Fills a numbered invoice template, compiles it and exports it to PDF through the world, and
// times that against a node script given the same template, logo and run numbers through temporary
// files. Two further benchmarks time the first compile in a new world and follow the helper's
// memory over many documents. The settings are shared by all of this, so main adjusts them before
// it starts the benchmarks. The timings travel back through globals, from which main prints its
// summary after the runs.
const Bytes kLogo = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                     0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                     0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44,
                     0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x21, 0x27, 0x07, 0x44, 0x0c, 0x10, 0x0a,
                     0x00, 0x1f, 0x26, 0x04, 0x11, 0xa2, 0x8f, 0x22, 0xaf, 0x00, 0x00, 0x00, 0x00,
                     0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Counts of a full run. The block length and the warm-up apply to both sides of the comparison, so
// changing one here keeps the two alike; main may lower them before the benchmarks start.
struct Settings {
  int blocks = 7;
  int runs_per_block = 30;
  int warmup = 5;
  int documents = 2000;
};
Settings g_settings;
// Zero means "not measured": a benchmark that was filtered out or failed leaves its figure so, and
// main then omits the line.
double g_world_median_ms = 0;
double g_engine_median_ms = 0;
double g_first_compile_ms = 0;

// "{{N}}" marks where the run number goes, so that every run is a new
// document for the engine's caches.
std::string invoice_template() {
  std::string m =
      "#set document(title: \"Invoice INV-{{N}}\")\n"
      "#set page(paper: \"a4\", margin: 36pt)\n"
      "#set text(font: (\"Noto Sans\", \"Noto Sans Arabic\"), size: 9pt, lang: \"en\", fallback: "
      "false)\n"
      "#grid(columns: (1fr, auto), [#image(\"/assets/logo-issue.png\", width: 48pt, alt: "
      "\"Logo\")],\n"
      "  align(right)[#text(size: 18pt, weight: \"bold\")[INVOICE] \\ No. INV-{{N}} \\ Date "
      "2026-12-01])\n"
      "#v(12pt)\n"
      "*Acme Trading GmbH* \\ Hauptstrasse 1 \\ 10115 Berlin \\ VAT DE123456789\n"
      "#v(6pt)\n"
      "#text(lang: \"ar\", dir: rtl)[فاتورة رقم {{N}} شكرا لتعاملكم معنا]\n"
      "#v(12pt)\n"
      "#table(columns: (auto, 1fr, auto, auto, auto), align: (left, left, right, right, right),\n"
      "  table.header([*\\#*], [*Description*], [*Qty*], [*Unit*], [*Amount*]),\n";
  // The run number stands in every row, so no row keeps its text from one run to the next. The
  // figures are digits set side by side, not sums: row 3 of run 7 has the unit price 17.30 and the
  // amount 37.00.
  for (int r = 1; r <= 20; ++r) {
    std::string n = std::to_string(r);
    m += "  [" + n + "], [Consulting service line " + n + " for order {{N}}], [" + n +
         "], [1{{N}}." + n + "0], [" + n + "{{N}}.00],\n";
  }
  m +=
      ")\n"
      "#align(right)[Subtotal 12{{N}}.00 EUR \\ VAT 19 % 2{{N}}.80 EUR \\ *Total 14{{N}}.80 EUR*]\n"
      "#metadata((id: \"totals\", natural_h: 40.0, natural_w: 120.0))\n";
  return m;
}

// Copies the stretches between markers and puts the number in place of each marker, in one pass
// that does not search inserted text again. "A{{N}}B" with 12 gives "A", "12", then the rest "B".
// A template without a marker comes back unchanged.
std::string with_number(const std::string& templ, int n) {
  std::string out;
  const std::string key = "{{N}}";
  const std::string num = std::to_string(n);
  std::size_t at = 0;
  while (true) {
    auto next = templ.find(key, at);
    out.append(templ, at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) break;
    out += num;
    at = next + key.size();
  }
  return out;
}

using bench::median_of;
using bench::ms_since;

// One measured unit of work. The document and the PDF are dropped on return, so none stays alive
// between calls, which the helper's recycling by memory waits for. The timestamp is constant,
// leaving the markup as what varies between runs.
bool compile_and_export(TypesettingWorld& world, const std::string& markup, Archival archival) {
  auto doc = compile_typst_markup(world, markup);
  if (!doc) {
    std::fprintf(stderr, "compile failed: %s\n", doc.error().empty() ? "" : doc.error()[0].c_str());
    return false;
  }
  auto pdf = export_pdf_bytes(*doc, "bench", PdfTimestamp{1700000000}, archival);
  if (!pdf) {
    std::fprintf(stderr, "export failed: %s\n", pdf.error().empty() ? "" : pdf.error()[0].c_str());
    return false;
  }
  return true;
}

// Makes one shell word for popen's command line. Nothing is special inside single quotes except
// the quote itself, which is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Owns one file on disk and removes it at the end of its scope. A failed mkstemp leaves the path
// empty, so nothing is unlinked; a short write leaves ok false but the file is still removed.
// Callers check ok before using the path.
struct TempFile {
  std::string path;
  bool ok = false;
  TempFile(const void* data, std::size_t size) {
    char name[] = "/tmp/qv-engine-bench-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return;
    path = name;
    ok = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
  }
  ~TempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// Runs the engine-alone script over run numbers [first, first + runs) after
// `warmup` runs of its own, and answers its per-run timings' median.
std::optional<double> engine_alone_median(const std::string& templ_path,
                                          const std::string& logo_path, int first, int runs,
                                          std::string& failure) {
  const std::string src = QV_SOURCE_DIR;
  std::string cmd = "node " + shell_quote(src + "/bench/engine_direct.js") + " " +
                    shell_quote(src + "/engine") + " " + shell_quote(src + "/fonts") + " " +
                    shell_quote(templ_path) + " " + shell_quote(logo_path) + " " +
                    std::to_string(runs) + " " + std::to_string(g_settings.warmup) + " " +
                    std::to_string(first);
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  std::size_t got;
  while (p && (got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  // pclose waits for the script and gives its exit status. A popen that failed counts as -1, so
  // both cases end in the failure branch below.
  int rc = p ? pclose(p) : -1;
  auto key = out.find("\"median_ms\":");
  if (rc != 0 || key == std::string::npos) {
    failure = "engine script failed: " + out;
    return std::nullopt;
  }
  // The key with its quotes and colon is 12 characters long, so parsing starts right after it;
  // strtod stops at the first character that is not part of the number. From "median_ms":41.5} it
  // reads 41.5.
  return std::strtod(out.c_str() + key + 12, nullptr);
}

// The machine may be shared, so the two sides run in alternating blocks and
// each side's figure is the median of its block medians.
void BM_WorldVsEngineAlone(benchmark::State& state) {
  const std::string templ = invoice_template();
  TempFile templ_file(templ.data(), templ.size());
  TempFile logo_file(kLogo.data(), kLogo.size());
  const auto shared_world = new_typst_world();
  TypesettingWorld& world = *shared_world;
  add_world_file(world, "/assets/logo-issue.png", kLogo);
  for (auto _ : state) {
    if (!templ_file.ok || !logo_file.ok) {
      state.SkipWithError("cannot write the markup files");
      return;
    }
    std::vector<double> world_blocks, engine_blocks;
    // Runs on through warm-up and blocks, so the world gets no number twice. In a full run the
    // warm-up takes 0 to 4 and the first block 5 to 34; the script is then given first = 5 and
    // covers the same 30 documents.
    int n = 0;
    for (int i = 0; i < g_settings.warmup; ++i) {
      if (!compile_and_export(world, with_number(templ, n++), Archival::Yes)) {
        state.SkipWithError("warm-up failed");
        return;
      }
    }
    for (int block = 0; block < g_settings.blocks; ++block) {
      std::vector<double> samples;
      const int first = n;
      for (int i = 0; i < g_settings.runs_per_block; ++i) {
        // The clock starts before the template is filled in, so that substitution counts towards
        // the world's time.
        auto t0 = std::chrono::steady_clock::now();
        if (!compile_and_export(world, with_number(templ, n++), Archival::Yes)) {
          state.SkipWithError("compile or export failed");
          return;
        }
        samples.push_back(ms_since(t0));
      }
      world_blocks.push_back(median_of(samples));
      std::string failure;
      auto alone = engine_alone_median(templ_file.path, logo_file.path, first,
                                       g_settings.runs_per_block, failure);
      if (!alone) {
        state.SkipWithError(failure.c_str());
        return;
      }
      engine_blocks.push_back(*alone);
    }
    g_world_median_ms = median_of(world_blocks);
    g_engine_median_ms = median_of(engine_blocks);
    // Manual time is in seconds. Reporting the median here keeps the warm-up and the node runs out
    // of the benchmark's own figure.
    state.SetIterationTime(g_world_median_ms / 1000.0);
  }
  state.counters["world_ms"] = g_world_median_ms;
  state.counters["engine_alone_ms"] = g_engine_median_ms;
  state.counters["ratio"] = g_engine_median_ms > 0 ? g_world_median_ms / g_engine_median_ms : 0;
}
BENCHMARK(BM_WorldVsEngineAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstCompileAfterStart(benchmark::State& state) {
  for (auto _ : state) {
    auto world = new_typst_world();
    // The logo is registered before the clock starts; building the template falls inside the
    // measured time.
    add_world_file(*world, "/assets/logo-issue.png", kLogo);
    auto t0 = std::chrono::steady_clock::now();
    if (!compile_and_export(*world, with_number(invoice_template(), 1), Archival::Yes)) {
      state.SkipWithError("first compile failed");
      break;
    }
    g_first_compile_ms = ms_since(t0);
    state.SetIterationTime(g_first_compile_ms / 1000.0);
  }
  state.counters["ms"] = g_first_compile_ms;
}
BENCHMARK(BM_FirstCompileAfterStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HelperMemoryOverDocuments(benchmark::State& state) {
  const EngineConfig config = engine_config();
  std::uint64_t peak = 0, last = 0;
  std::uint64_t starts = 0;
  for (auto _ : state) {
    auto world = new_typst_world();
    add_world_file(*world, "/assets/logo-issue.png", kLogo);
    const std::string templ = invoice_template();
    for (int i = 0; i < g_settings.documents; ++i) {
      // Numbers from 100000 up lie beyond those of the other benchmarks and keep six digits, so
      // the documents differ in content but hardly in size.
      if (!compile_and_export(*world, with_number(templ, 100000 + i), Archival::No)) {
        state.SkipWithError("compile failed");
        return;
      }
      auto s = engine_status(*world);
      // The memory reading is optional; without one, the last known value stands. The start count
      // is overwritten, so the final reading is what gets reported.
      if (s.resident_bytes) {
        last = *s.resident_bytes;
        peak = std::max(peak, last);
      }
      starts = s.starts;
    }
  }
  state.counters["documents"] = g_settings.documents;
  state.counters["rss_last_MiB"] = static_cast<double>(last) / (1 << 20);
  state.counters["rss_peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["helper_starts"] = static_cast<double>(starts);
  std::printf(
      "helper memory after %d different documents: %.0f MiB (peak %.0f MiB, %llu helper starts; "
      "recycled after %u compiles or above %.0f MiB when no document is alive)\n",
      g_settings.documents, static_cast<double>(last) / (1 << 20),
      static_cast<double>(peak) / (1 << 20), static_cast<unsigned long long>(starts),
      config.recycle_after_compiles, static_cast<double>(config.recycle_above_bytes) / (1 << 20));
}
BENCHMARK(BM_HelperMemoryOverDocuments)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  using quorvane::g_settings;
  // This check has to see the arguments before Initialize removes the benchmark flags from them.
  if (quorvane::bench::smoke_run(argc, argv)) {
    // A smoke run: keep every part, with small counts.
    g_settings.blocks = 1;
    g_settings.runs_per_block = 8;
    g_settings.warmup = 2;
    g_settings.documents = 30;
  }
  // Read after the smoke settings, so it overrides them too. atoi turns text that is no number
  // into 0, which max raises to 1.
  if (const char* docs = std::getenv("QV_ENGINE_BENCH_DOCUMENTS"))
    g_settings.documents = std::max(1, std::atoi(docs));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using quorvane::g_engine_median_ms;
  using quorvane::g_world_median_ms;
  if (g_world_median_ms > 0 && g_engine_median_ms > 0) {
    // World 46 ms against engine 40 ms gives the ratio 1.150 and an overhead of +15.0 %. The goal
    // is printed for the reader; missing it does not change the exit code.
    double ratio = g_world_median_ms / g_engine_median_ms;
    std::printf(
        "compile + archival PDF, warm: world %.2f ms, engine alone %.2f ms, ratio %.3f (overhead "
        "%+.1f %%, "
        "goal at most +15 %%)\n",
        g_world_median_ms, g_engine_median_ms, ratio, (ratio - 1) * 100);
  }
  if (quorvane::g_first_compile_ms > 0) {
    std::printf("first compile + PDF after start (helper start included): %.0f ms\n",
                quorvane::g_first_compile_ms);
  }
  return 0;
}
