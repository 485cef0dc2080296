// Markup generation of a 200-line invoice beside the compile of the same
// markup, and their ratio. Every iteration is a new document (its number and
// every line description change), so neither the engine's caches nor ours
// see the same input twice.
//
// The goal: generating the markup takes under 5 % of compiling it.
//
// Beside it, what a run wider than its block costs the page: the compile
// of the invoice whose notes hold a run of eighty characters with no break
// opportunity (which gets its rule, and breaks inside the notes) against
// the same invoice with ordinary notes, in turns, each a new document. Only
// the block with the run pays for it. Goal: at most 1.1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "model/view.h"
#include "model/builtin_layouts.h"
#include "render/typst_src/document.h"
#include "render/world.h"

namespace quorvane {
namespace {

DocumentView invoice_view(int n) {
  DocumentView v;
  v.issuer.display_name = "Acme Trading";
  v.issuer.legal_name = "Acme Trading GmbH";
  v.issuer.address = "Hauptstrasse 1\n10115 Berlin";
  v.issuer.email = "billing@acme.example";
  v.issuer.phone = "+49 30 1234";
  v.issuer.tax_id = "DE123456789";
  v.issuer.payment_note = "IBAN DE00 1234 5678 9012";
  v.party.name = "Globex Corporation";
  v.party.address = "5 Side Road\nSpringfield";
  v.title = "Invoice";
  v.values.issue_date = "2026-01-15";
  v.values.due_date = "2026-02-14";
  v.values.currency = "EUR";
  v.values.number = "INV-";
  *v.values.number += std::to_string(n);
  v.values.notes = "Thank you for your business.";
  v.number_style_sample = "1,234.56";
  v.date_pattern = "YYYY-MM-DD";
  for (int i = 1; i <= 200; ++i) {
    ViewLine l;
    l.line.id = std::to_string(i);
    l.line.description = "Consulting service ";
    l.line.description += l.line.id;
    l.line.description += " for order ";
    l.line.description += std::to_string(n);
    l.line.qty = 100 * i;
    l.line.unit = "hr";
    l.line.unit_price = 750000 + i;
    if (i % 5 == 0) l.line.discount = Discount::rate(10000);
    l.line.tax_rate = i % 2 == 0 ? 19000 : 7000;
    l.gross = 75 * 100 * i;
    l.net = l.gross;
    l.tax = l.net / 10;
    v.lines.push_back(l);
    v.totals.net += l.net;
    v.totals.tax += l.tax;
  }
  v.totals.gross = v.totals.net + v.totals.tax;
  v.totals.breakdown = {{.rate = 7000, .net = v.totals.net / 2, .tax = v.totals.tax / 2},
                        {.rate = 19000, .net = v.totals.net / 2, .tax = v.totals.tax / 2}};
  return v;
}

const MarkImages kImages{.no_placeholders = true};
double g_generate_pct = 0;
double g_with_run_ms = 0, g_without_ms = 0;

void BM_GenerateMarkup200Lines(benchmark::State& state) {
  const Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  const DocumentView view = invoice_view(1);
  for (auto _ : state) {
    DocumentMarkup m = generate_document_markup(layout, view, kImages, {});
    benchmark::DoNotOptimize(m.markup.data());
  }
}
BENCHMARK(BM_GenerateMarkup200Lines)->Unit(benchmark::kMicrosecond);

// Generation and compile of the same documents, timed apart; the counters
// are the mean times in milliseconds and generation's share of compiling.
void BM_GenerateBesideCompile200Lines(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  const auto world = new_typst_world();
  // The first compile starts the helper; it is not part of the comparison.
  if (!compile_typst_markup(
          *world, generate_document_markup(layout, invoice_view(0), kImages, {}).markup)) {
    state.SkipWithError("the engine cannot compile the markup");
    return;
  }
  double generate_s = 0;
  double compile_s = 0;
  int n = 1;
  for (auto _ : state) {
    const DocumentView view = invoice_view(n++);
    const auto t0 = Clock::now();
    DocumentMarkup m = generate_document_markup(layout, view, kImages, {});
    const auto t1 = Clock::now();
    auto doc = compile_typst_markup(*world, std::move(m.markup));
    const auto t2 = Clock::now();
    if (!doc) {
      state.SkipWithError("the engine cannot compile the markup");
      return;
    }
    generate_s += std::chrono::duration<double>(t1 - t0).count();
    compile_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["generate_ms"] = generate_s / runs * 1e3;
  state.counters["compile_ms"] = compile_s / runs * 1e3;
  state.counters["generate_pct"] = compile_s > 0 ? 100 * generate_s / compile_s : 0;
  g_generate_pct = compile_s > 0 ? 100 * generate_s / compile_s : 0;
}
BENCHMARK(BM_GenerateBesideCompile200Lines)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_CompileWithALongRunBesideWithout(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  const auto world = new_typst_world();
  const auto view_of = [](int n, bool long_run) {
    DocumentView v = invoice_view(n);
    v.lines.resize(20);
    if (long_run) *v.values.notes += " Ref. " + std::string(80, 'X') + std::to_string(n);
    return v;
  };
  if (!compile_typst_markup(*world, generate_document_markup(layout, view_of(0, true), kImages, {}).markup)) {
    state.SkipWithError("the engine cannot compile the markup");
    return;
  }
  std::vector<double> with_run, without;
  int n = 1;
  for (auto _ : state) {
    const auto compile_ms = [&](bool long_run) {
      std::string markup = generate_document_markup(layout, view_of(n++, long_run), kImages, {}).markup;
      const auto t0 = Clock::now();
      const bool ok = compile_typst_markup(*world, std::move(markup)).has_value();
      return ok ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count() : -1.0;
    };
    const bool run_first = n % 4 == 1;
    const double a = run_first ? compile_ms(true) : compile_ms(false);
    const double b = run_first ? compile_ms(false) : compile_ms(true);
    if (a < 0 || b < 0) {
      state.SkipWithError("the engine cannot compile the markup");
      return;
    }
    with_run.push_back(run_first ? a : b);
    without.push_back(run_first ? b : a);
    state.SetIterationTime((a + b) / 1e3);
  }
  g_with_run_ms = median(with_run);
  g_without_ms = median(without);
  state.counters["ratio"] = g_without_ms > 0 ? g_with_run_ms / g_without_ms : 0;
}
// Forty pairs: the two compiles differ by a few per cent, less than a
// handful of pairs move from one run to the next.
BENCHMARK(BM_CompileWithALongRunBesideWithout)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using quorvane::g_generate_pct;
  if (g_generate_pct > 0) {
    std::printf("markup generation of a 200-line invoice: %.2f %% of its compile (goal under 5 %%)\n", g_generate_pct);
  }
  if (quorvane::g_without_ms > 0) {
    std::printf(
        "compile of the invoice with a run wider than its notes: %.2f ms; the same with ordinary notes %.2f ms; "
        "ratio %.3f (goal at most 1.1)\n",
        quorvane::g_with_run_ms, quorvane::g_without_ms, quorvane::g_with_run_ms / quorvane::g_without_ms);
  }
  return 0;
}
