// Issuing, warm, on a real database file and documents folder: the
// invoice a user sends (two pages: twenty rows with units and a discount on
// every fourth, an Arabic line, two tax rates, a 1200 x 300 px logo, the
// party's tax ID and e-mail, a payment note, notes) through
// issue_draft_document, against the engine's single compile of the same
// markup plus its archival PDF; and the first-page preview of a one-page
// invoice through render_preview_for_type against one compile plus one SVG
// drawing. Every run is a new document (new number,
// new lines), and the bare side typesets a document of its own, so neither
// side profits from the other's engine caches.
//
// The preview's goal: at most 1.2 times one compile plus SVG; the issue's
// ratio to the compile plus PDF is tracked (its goal is against the physical
// floor, below, which counts the syncs and commit). Each is also given against
// the operations of two passes (a second compile for the probes and a
// drawing for the laid-out text added), the baseline before the pages were
// typeset once.
//
// Beside it, what making the issued file crash-safe costs: the synced
// write of the hidden file and the move to its name, against an unsynced
// exclusive create of the same bytes; and, apart, the hidden name made
// durable while the engine typesets.
//
// The issue must also wait for two syncs that the bare operations have no
// reason to make: its bytes' sync before the commit and the commit's own
// (the database's write-ahead log). Both are timed (the second through a
// timing layer under every database file of the run) and the issue without
// them is given beside the whole, so a slow disk is told apart from the
// issue path's own work.
//
// The cold issue of that invoice against its physical floor: the engine's
// one compile of the markup with its probe query and archival PDF, the
// file's sync and one commit (goal: at most 1.15), and beside it the
// program's own share in ms (each issue less its round's floor). The
// invoice is checked to be two pages on every compile of it. The one-page
// invoice of the first-page preview and the first issue after a start is
// the same at a closer table spacing, without notes.
//
// `--rounds-on-stdin` runs the issues of that invoice one round a request,
// for a peer timed in turns with them (bench/page/peer_print_bench.mjs).
//
// An issue right after its preview, in the user's order (the draft saved,
// previewed, issued), against a cold issue of a new draft, on the invoice
// a user sends (two pages: twenty rows, a logo, two tax rates, a payment
// note, notes): goal at most 0.6, and its compile after the preview's
// against a cold compile at most 0.5. The preview after a one-line edit
// against the engine's compile and SVG after the same edit: goal at most
// 1.2.
//
// The first issue after a start and a second of idleness, the helper
// warmed in the background meanwhile, against a warm issue (goal: at most
// 1.5), and beside it the first issue of a start whose helper starts on
// first use.
//
// Full run: `issuing_bench` (120 runs a side after 5 warm-up runs: the two
// sides differ by a few per cent, about as much as the medians of 40 runs
// moved from one run to the next). With a tiny --benchmark_min_time (as CI
// runs it) the counts shrink to 4 runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "db/assets.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/profiles.h"
#include "db/types.h"
#include "numbering/numbering.h"
#include "docview/build_view.h"
#include "pdfstore/issue.h"
#include "pdfstore/marks.h"
#include "pdfstore/preview.h"
#include "json/codec.h"
#include "render/fit.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Settings {
  int runs = 120;
  int warmup = 5;
  int start_rounds = 7;
};
Settings g_settings;

const std::vector<std::uint8_t> kLogo = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a,
    0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x21, 0x27, 0x07,
    0x44, 0x0c, 0x10, 0x0a, 0x00, 0x1f, 0x26, 0x04, 0x11, 0xa2, 0x8f, 0x22, 0xaf, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr std::string_view kProfile = "bench000-0000-4000-8000-000000000000";

// A logo as a user has one: `w` x `h` two-tone pixels in a pattern (`w` a
// multiple of 8), as a PNG of stored (uncompressed) deflate blocks, of
// about the size a compressed colour logo of that size has.
std::vector<std::uint8_t> pattern_png(std::uint32_t w, std::uint32_t h) {
  const auto crc32 = [](const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
  };
  const auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (std::uint32_t x = 0; x < w; x += 8) {
      std::uint8_t bits = 0;
      for (std::uint32_t k = 0; k < 8; ++k) bits = static_cast<std::uint8_t>(bits << 1 | (((x + k) / 40 + y / 30) % 2));
      raw.push_back(bits);
    }
  }
  std::vector<std::uint8_t> z = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    be32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(png, crc32(png.data() + start, png.size() - start));
  };
  std::vector<std::uint8_t> header;
  be32(header, w);
  be32(header, h);
  header.insert(header.end(), {1, 0, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

using bench::median_of;
using bench::ms_since;

// ---- The database's syncs, timed ----------------------------------------

// A layer over the default file layer of SQLite that adds the time of each
// sync to g_db_sync_ms. Registered as the default before the first
// connection, so that every layer made later (the fault seam) sits on it.
double g_db_sync_ms = 0;
sqlite3_vfs* g_below = nullptr;
sqlite3_vfs g_timed_vfs;

struct TimedFile {
  sqlite3_file base;  // pMethods: the timed table
  const sqlite3_io_methods* real_methods;
};
sqlite3_file* below(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<TimedFile*>(f) + 1); }
const sqlite3_io_methods* methods(sqlite3_file* f) { return reinterpret_cast<TimedFile*>(f)->real_methods; }

int t_close(sqlite3_file* f) { return methods(f)->xClose(below(f)); }
int t_read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return methods(f)->xRead(below(f), p, n, o); }
int t_write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) { return methods(f)->xWrite(below(f), p, n, o); }
int t_truncate(sqlite3_file* f, sqlite3_int64 n) { return methods(f)->xTruncate(below(f), n); }
int t_sync(sqlite3_file* f, int flags) {
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = methods(f)->xSync(below(f), flags);
  g_db_sync_ms += ms_since(t0);
  return rc;
}
int t_file_size(sqlite3_file* f, sqlite3_int64* n) { return methods(f)->xFileSize(below(f), n); }
int t_lock(sqlite3_file* f, int l) { return methods(f)->xLock(below(f), l); }
int t_unlock(sqlite3_file* f, int l) { return methods(f)->xUnlock(below(f), l); }
int t_check_reserved(sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(below(f), out); }
int t_file_control(sqlite3_file* f, int op, void* arg) { return methods(f)->xFileControl(below(f), op, arg); }
int t_sector_size(sqlite3_file* f) { return methods(f)->xSectorSize(below(f)); }
int t_characteristics(sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(below(f)); }
int t_shm_map(sqlite3_file* f, int r, int sz, int ext, void volatile** p) {
  return methods(f)->xShmMap(below(f), r, sz, ext, p);
}
int t_shm_lock(sqlite3_file* f, int o, int n, int flags) { return methods(f)->xShmLock(below(f), o, n, flags); }
void t_shm_barrier(sqlite3_file* f) { methods(f)->xShmBarrier(below(f)); }
int t_shm_unmap(sqlite3_file* f, int del) { return methods(f)->xShmUnmap(below(f), del); }
int t_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return methods(f)->xFetch(below(f), o, n, p); }
int t_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return methods(f)->xUnfetch(below(f), o, p); }

// Offers only the methods the file below has (its version's table).
sqlite3_io_methods timed_methods(int version) {
  return {version, t_close, t_read, t_write, t_truncate, t_sync, t_file_size, t_lock, t_unlock, t_check_reserved,
          t_file_control, t_sector_size, t_characteristics, version >= 2 ? t_shm_map : nullptr,
          version >= 2 ? t_shm_lock : nullptr, version >= 2 ? t_shm_barrier : nullptr,
          version >= 2 ? t_shm_unmap : nullptr, version >= 3 ? t_fetch : nullptr, version >= 3 ? t_unfetch : nullptr};
}
const sqlite3_io_methods kTimedMethods[3] = {timed_methods(1), timed_methods(2), timed_methods(3)};

int t_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  f->pMethods = nullptr;
  const int rc = g_below->xOpen(g_below, name, below(f), flags, out_flags);
  if (const sqlite3_io_methods* real = below(f)->pMethods) {
    reinterpret_cast<TimedFile*>(f)->real_methods = real;
    f->pMethods = &kTimedMethods[std::clamp(real->iVersion, 1, 3) - 1];
  }
  return rc;
}

void install_timed_database_files() {
  sqlite3_initialize();
  g_below = sqlite3_vfs_find(nullptr);
  g_timed_vfs = *g_below;  // every other call goes straight to the layer below
  g_timed_vfs.pNext = nullptr;
  g_timed_vfs.zName = "bench-timed-syncs";
  g_timed_vfs.szOsFile = static_cast<int>(sizeof(TimedFile)) + g_below->szOsFile;
  g_timed_vfs.xOpen = t_open;
  if (sqlite3_vfs_register(&g_timed_vfs, 1) != SQLITE_OK) std::abort();
}

// A database file with a profile (its built-in types), a logo and drafts
// of its invoice type, and a documents root, in a temporary folder.
class Bench {
 public:
  // `realistic`: the invoice as a user sends it, with a payment note, notes
  // and two tax rates at the built-in table's spacing (two pages), rather
  // than the one page the comparisons with the bare engine check.
  explicit Bench(bool realistic = false) : realistic_(realistic) {
    db_ = open_database_file(dir_.file("quorvane.sqlite3")).value();
    Profile p;
    p.id = std::string(kProfile);
    p.display_name = "Acme Trading";
    p.legal_name = "Acme Trading GmbH";
    p.currency = "EUR";
    p.address.line1 = "Hauptstrasse 1";
    p.address.city = "Berlin";
    p.tax_id = "DE123456789";
    if (realistic_) p.payment_note = "Please pay within 14 days to IBAN DE89 3704 0044 0532 0130 00, BIC COBADEFFXXX.";
    if (!create_profile_with_defaults(db_, p, "en")) std::abort();
    auto types = select_doc_types_by_profile(db_, kProfile, false);
    if (!types) std::abort();
    const std::vector<DocType> list = std::move(types).value();
    for (const DocType& t : list) {
      if (t.name == "Invoice") invoice_ = t;
    }
    // Twenty rows at the built-in table's roomy spacing run past its box
    // onto a second page; at a closer spacing the invoice is the one A4
    // page the benchmark means (checked on every compile of it).
    for (Block& block : invoice_.layout.blocks) {
      if (block.kind == BlockKind::line_table && !realistic_) block.props.row_inset_pt = 1.5;
    }
    if (!save_doc_type(db_, invoice_)) std::abort();
    const std::uint32_t side = realistic_ ? 1200 : 2;
    AssetRow logo{.id = "logo", .profile_id = p.id, .kind = "logo", .bytes = realistic_ ? pattern_png(1200, 300) : kLogo,
                  .mime = "image/png", .w = side, .h = realistic_ ? 300 : 2};
    if (!insert_asset_row(db_, logo, 1) || !upsert_profile_mark(db_, kProfile, "logo", "logo")) std::abort();
    if (!db_.execute("CREATE TABLE bench_floor(pdf BLOB)")) std::abort();
    fs::create_directories(floor_folder());
    profile_ = p;
  }

  Connection& db() { return db_; }
  TypesettingWorld& world() { return *world_; }
  // A world of its own with no helper yet, as a program start makes one.
  void renew_world() { world_ = new_typst_world(); }
  fs::path docs() const { return dir_.path() / "docs"; }
  fs::path floor_folder() const { return dir_.path() / "floor"; }
  const Profile& profile() const { return profile_; }
  const DocType& invoice() const { return invoice_; }

  // A new draft: twenty rows whose texts carry `n`, and an Arabic row.
  Document add_draft(int n) {
    Document d;
    d.id = "d" + std::to_string(n);
    d.profile_id = std::string(kProfile);
    d.doc_type_id = invoice_.id;
    d.party.name = "Globex Corporation";
    d.party.address = "5 Side Road\nSpringfield";
    d.issue_date = "2026-12-01";
    d.currency = "EUR";
    d.layout = invoice_.layout;
    // The notes run onto a second page. Every field a user fills is
    // filled, so that every column and party line is printed.
    if (realistic_) {
      d.notes = "Thank you for your business. Goods remain our property until paid in full.";
      d.party.email = "accounts@globex.example";
      d.party.tax_id = "US-98-7654321";
    }
    for (int r = 1; r <= 20; ++r) {
      Line l;
      l.id = std::to_string(r);
      l.description = "Consulting service line " + l.id + " for order " + std::to_string(n);
      l.qty = 100 * r;
      l.unit_price = 1250000 + n;
      l.tax_rate = realistic_ && r % 2 == 0 ? 7000 : 19000;
      if (realistic_) {
        // Whole cents, so that the peer's copy prints the same digits.
        l.unit_price = 125000000 + 10000 * (n % 100);
        l.unit = "h";
        if (r % 4 == 0) l.discount = Discount::rate(5000);
      }
      d.lines.push_back(l);
    }
    d.lines[19].description = "خدمات استشارية للطلب " + std::to_string(n);
    if (!save_draft_row(db_, d, std::nullopt)) std::abort();
    return d;
  }

 private:
  // Declared first, so that the database closes before its folder goes.
  bench::ScratchDir dir_{"qv-issuing-bench-"};
  bool realistic_ = false;
  Connection db_;
  Profile profile_;
  DocType invoice_;
  std::shared_ptr<TypesettingWorld> world_ = new_typst_world();
};

// The times of the bare engine operations on one markup, in ms.
struct BareTimes {
  double compile = 0, probes = 0, frames = 0, last = 0;  // last: the PDF or the SVG
  double floor = 0;  // the issue's physical floor, when measured
  double single() const { return compile + last; }
  double two_pass() const { return compile + probes + frames + last; }
};

enum class Last { ArchivalPdf, Svg };

bool bare_operations(TypesettingWorld& world, std::string markup, Last last, BareTimes& t, std::size_t pages = 1) {
  auto t0 = std::chrono::steady_clock::now();
  auto doc = compile_typst_markup(world, std::move(markup));
  t.compile = ms_since(t0);
  if (!doc) return false;
  if (doc->page_count() != pages) {
    std::fprintf(stderr, "the %zu-page invoice has %zu pages\n", pages, doc->page_count());
    return false;
  }
  t0 = std::chrono::steady_clock::now();
  if (!read_metadata_probes(*doc)) return false;
  t.probes = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  if (!document_page_frames(*doc)) return false;
  t.frames = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  bool ok = false;
  if (last == Last::ArchivalPdf) {
    auto pdf = export_pdf_bytes(*doc, "bench", PdfTimestamp{1700000000}, Archival::Yes);
    ok = pdf.has_value();
    if (!ok) std::fprintf(stderr, "archival export failed: %s\n", pdf.error().empty() ? "" : pdf.error()[0].c_str());
  } else {
    ok = render_pages_to_svg(*doc).has_value();
  }
  t.last = ms_since(t0);
  return ok;
}

// The physical floor of an issue: the engine's one compile of the markup
// with its probe query and archival PDF (one exchange), the PDF written
// into a new file and synced, and one commit storing the bytes in a row
// (the commit's own sync), the two syncs overlapping. Answers its time, or
// a negative number on failure.
// `storage_ms`, when given, receives the part after the engine's exchange
// (the file's write and sync and the commit): the storage floor.
double floor_operations(Connection& db, TypesettingWorld& world, const fs::path& folder, std::string markup, int n,
                        std::size_t pages, double* storage_ms = nullptr) {
  const auto t0 = std::chrono::steady_clock::now();
  auto made = compile_measured_markup_with_pdf(world, std::move(markup), PdfTimestamp{1700000000}, Archival::Yes);
  if (!made || !made->pdf) return -1;
  if (made->doc.page_count() != pages) {
    std::fprintf(stderr, "the %zu-page invoice has %zu pages\n", pages, made->doc.page_count());
    return -1;
  }
  const auto stored_from = std::chrono::steady_clock::now();
  const fs::path path = folder / ("floor-" + std::to_string(n) + ".pdf");
  if (!platform::real_files().create_exclusive(path, {})) return -1;
  // The two syncs overlap, as they may in an issue: the file's runs while
  // the row is written and committed.
  auto sync = platform::real_files().overwrite_sync_started(path, *made->pdf);
  if (!sync) return -1;
  SqlResult<Transaction> tx = Transaction::begin(db);
  if (!tx || !db.execute("INSERT INTO bench_floor(pdf) VALUES (?1)", SqlBlob{*made->pdf}) || !tx->commit()) return -1;
  if (!sync->wait()) return -1;
  if (storage_ms != nullptr) *storage_ms = ms_since(stored_from);
  return ms_since(t0);
}

// The markup issuing would write for `doc` under the number `number`, or,
// with `preview`, the preview's of the same draft (its images the
// preview's, the number provisional, no title or keywords).
std::string issue_markup(Bench& b, const Document& doc, const std::string& number, bool preview = false) {
  Document d = doc;
  d.number_text = number;
  d.issuer = issuer_snap_from_profile(b.profile());
  Layout layout = b.invoice().layout;
  // On the profile's paper, as issuing and the preview put a type without
  // a paper of its own, so that the markup is the one they write.
  if (!layout.paper) layout.paper = b.profile().paper_size;
  layout.archival_pdf = true;
  DocumentView view = build_document_view(b.profile(), b.invoice(), d).value();
  view.number_provisional = preview;
  const IssueMarks marks = load_profile_marks(b.db(), kProfile, std::nullopt).value();
  const MarkImages images =
      load_signer_marks(b.db(), b.world(), kProfile, marks, preview ? ImageUse::Preview : ImageUse::Issue).value();
  const PdfDocumentInfo info = preview ? PdfDocumentInfo{} : build_pdf_document_info(kProfile, number, std::nullopt);
  return generate_document_markup(layout, view, images, info).markup;
}

struct Figures {
  double whole = 0, bare = 0, two_pass = 0;  // bare: the single compile and its output
  double floor = 0;  // the physical floor (issuing only)
  // The median of each round's issue less its floor: what the program adds
  // to the engine's exchange and the storage (issuing only).
  double program_share = 0;
  BareTimes share;  // medians of each bare operation
};
Figures g_issue, g_preview;

// The real file system, timing the two calls that make an issued file
// crash-safe: the synced write of the hidden file and the move to its name
// (which syncs the folder).
class TimedFiles final : public platform::Files {
 public:
  double synced_ms = 0;  // of the last issue
  double bytes_synced_ms = 0;  // of which the bytes' write and sync
  double named_ms = 0;   // the hidden name made durable, of the last issue

  platform::FileResult<platform::BoundedRead> read_bounded(const fs::path& p, std::size_t n) override {
    return real().read_bounded(p, n);
  }
  platform::FileResult<platform::BoundedRead> read_stream(const fs::path& p, const platform::ChunkSink& s) override {
    return real().read_stream(p, s);
  }
  platform::FileResult<void> create_exclusive(const fs::path& p, std::span<const std::uint8_t> b) override {
    return real().create_exclusive(p, b);
  }
  platform::FileResult<void> write_atomic(const fs::path& p, std::span<const std::uint8_t> b) override {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = real().write_atomic(p, b);
    synced_ms += ms_since(t0);
    return r;
  }
  platform::FileResult<void> create_folders(const fs::path& p) override { return real().create_folders(p); }
  platform::FileResult<bool> remove(const fs::path& p) override { return real().remove(p); }
  platform::FileResult<std::optional<platform::FileStat>> stat(const fs::path& p) override { return real().stat(p); }
  platform::FileResult<void> move_new(const fs::path& from, const fs::path& to) override {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = real().move_new(from, to);
    synced_ms += ms_since(t0);
    return r;
  }
  platform::FileResult<void> move_new_sync_later(const fs::path& from, const fs::path& to) override {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = real().move_new_sync_later(from, to);
    synced_ms += ms_since(t0);
    return r;
  }
  // Made while the engine typesets, on a thread of its own: timed apart.
  platform::FileResult<void> create_empty_synced(const fs::path& p) override {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = real().create_empty_synced(p);
    named_ms = ms_since(t0);
    return r;
  }
  // The bytes' write, and the wait for their sync (which runs while the
  // rows are written): what the issue spends on them.
  platform::FileResult<platform::PendingSync> overwrite_sync_started(const fs::path& p,
                                                                   std::span<const std::uint8_t> b) override {
    const auto t0 = std::chrono::steady_clock::now();
    auto started = real().overwrite_sync_started(p, b);
    bytes_synced_ms = ms_since(t0);
    synced_ms += bytes_synced_ms;
    if (!started) return started;
    auto timed = [this, inner = std::move(started).value()]() mutable {
      const auto t1 = std::chrono::steady_clock::now();
      auto synced = inner.wait();
      const double waited = ms_since(t1);
      bytes_synced_ms += waited;
      synced_ms += waited;
      return synced;
    };
    return platform::PendingSync(std::async(std::launch::deferred, std::move(timed)));
  }

 private:
  static platform::Files& real() { return platform::real_files(); }
};

// Medians over the measured issues: the synced write and move, and an
// unsynced exclusive create of the same bytes (what issuing wrote before
// its files were made crash-safe), timed beside each issue.
struct FileFigures {
  double synced = 0, unsynced = 0, issue = 0, named = 0, db_sync = 0, issue_without_syncs = 0;
};
FileFigures g_files;
std::vector<double> g_synced_runs, g_unsynced_runs, g_named_runs;
// Each issue's commit sync, and its time without that sync and its bytes'.
std::vector<double> g_db_sync_runs, g_unsynced_issue_runs;

void report_shares(benchmark::State& state, const Figures& f) {
  state.counters["ratio"] = f.bare > 0 ? f.whole / f.bare : 0;
  state.counters["whole_ms"] = f.whole;
  state.counters["bare_ms"] = f.bare;
  state.counters["two_pass_ms"] = f.two_pass;
}

// Runs `whole` (one issue or preview of a new draft, answering its time or
// a negative number on failure) and `bare` (the bare operations on another
// new document) in turns, alternating which goes first, and keeps the
// medians after the warm-up.
template <class Whole, class Bare>
bool compare(benchmark::State& state, Whole whole, Bare bare, Figures& out) {
  std::vector<double> w, t, t2, compile, probes, frames, last, floor, program;
  for (int i = 0; i < g_settings.warmup + g_settings.runs; ++i) {
    double whole_ms = 0;
    BareTimes times;
    bool ok = true;
    if (i % 2 == 0) {
      whole_ms = whole();
      ok = whole_ms >= 0 && bare(times);
    } else {
      ok = bare(times);
      whole_ms = ok ? whole() : -1;
      ok = ok && whole_ms >= 0;
    }
    if (!ok) {
      state.SkipWithError("an issue, a preview or the bare engine operations failed");
      return false;
    }
    if (i < g_settings.warmup) continue;
    w.push_back(whole_ms);
    t.push_back(times.single());
    t2.push_back(times.two_pass());
    compile.push_back(times.compile);
    probes.push_back(times.probes);
    frames.push_back(times.frames);
    last.push_back(times.last);
    floor.push_back(times.floor);
    program.push_back(whole_ms - times.floor);
  }
  out = {median_of(w), median_of(t), median_of(t2), median_of(floor), median_of(program),
         {median_of(compile), median_of(probes), median_of(frames), median_of(last), 0}};
  return true;
}

void BM_IssueAgainstBareEngine(benchmark::State& state) {
  Bench b(true);
  int n = 0;
  TimedFiles files;
  g_synced_runs.clear();
  g_unsynced_runs.clear();
  g_named_runs.clear();
  g_db_sync_runs.clear();
  g_unsynced_issue_runs.clear();
  auto whole = [&] {
    const Document draft = b.add_draft(n++);
    files.synced_ms = 0;
    files.bytes_synced_ms = 0;
    g_db_sync_ms = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto issued = issue_draft_document(b.db(), PdfStoreEnv{.files = files, .world = b.world()}, b.docs(), draft.id);
    const double ms = ms_since(t0);
    const double db_sync_ms = g_db_sync_ms;
    if (!issued) {
      std::fprintf(stderr, "issue failed: %s\n", issued.error().text().c_str());
      return -1.0;
    }
    if (!issued->document.layout.archival_pdf) {
      std::fprintf(stderr, "the issued PDF is not archival\n");
      return -1.0;
    }
    auto bytes = platform::real_files().read_bounded(issued->pdf_path, 64u << 20);
    const fs::path plain = b.docs() / ("unsynced-" + std::to_string(n) + ".pdf");
    const auto t1 = std::chrono::steady_clock::now();
    if (!bytes || !platform::real_files().create_exclusive(plain, bytes->bytes)) return -1.0;
    g_unsynced_runs.push_back(ms_since(t1));
    g_synced_runs.push_back(files.synced_ms);
    g_named_runs.push_back(files.named_ms);
    g_db_sync_runs.push_back(db_sync_ms);
    g_unsynced_issue_runs.push_back(ms - files.bytes_synced_ms - db_sync_ms);
    return ms;
  };
  auto bare = [&](BareTimes& t) {
    const Document other = b.add_draft(n++);
    if (!bare_operations(b.world(), issue_markup(b, other, "BARE-" + std::to_string(n)), Last::ArchivalPdf, t, 2))
      return false;
    // The floor typesets a document of its own too.
    const Document third = b.add_draft(n++);
    t.floor = floor_operations(b.db(), b.world(), b.floor_folder(),
                               issue_markup(b, third, "FLOOR-" + std::to_string(n)), n, 2);
    return t.floor >= 0;
  };
  for (auto _ : state) {
    if (!compare(state, whole, bare, g_issue)) return;
    state.SetIterationTime(g_issue.whole / 1000.0);
  }
  report_shares(state, g_issue);
  const auto measured = [](std::vector<double> v) {
    v.erase(v.begin(), v.begin() + std::min<std::ptrdiff_t>(g_settings.warmup, static_cast<std::ptrdiff_t>(v.size())));
    return median_of(v);
  };
  g_files = {measured(g_synced_runs),  measured(g_unsynced_runs), g_issue.whole,
             measured(g_named_runs),   measured(g_db_sync_runs),  measured(g_unsynced_issue_runs)};
  state.counters["synced_files_ms"] = g_files.synced;
}
BENCHMARK(BM_IssueAgainstBareEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstPagePreviewAgainstBareEngine(benchmark::State& state) {
  Bench b;
  int n = 0;
  auto whole = [&] {
    const Document draft = b.add_draft(n++);
    const auto t0 = std::chrono::steady_clock::now();
    auto preview =
        render_preview_for_type(b.db(), b.world(), b.invoice().id, draft.id, std::nullopt, PreviewPages::First);
    const double ms = ms_since(t0);
    if (!preview) {
      std::fprintf(stderr, "preview failed: %s\n", preview.error().text().c_str());
      return -1.0;
    }
    return ms;
  };
  auto bare = [&](BareTimes& t) {
    const Document other = b.add_draft(n++);
    return bare_operations(b.world(), issue_markup(b, other, "BARE-" + std::to_string(n), true), Last::Svg, t);
  };
  for (auto _ : state) {
    if (!compare(state, whole, bare, g_preview)) return;
    state.SetIterationTime(g_preview.whole / 1000.0);
  }
  report_shares(state, g_preview);
}
BENCHMARK(BM_FirstPagePreviewAgainstBareEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The preview after a one-line edit, on the two-page invoice with its
// logo of 1200 x 300 pixels: a draft previewed, one of its lines
// changed and saved, and the preview timed again, against the engine's
// compile and SVG of another draft's edited markup right after its
// unedited one (so that the engine may reuse its work on both sides).
// Goal: at most 1.2.
//
// Beside it, what sending the logo again with every edit costs the back
// end: the answer written as the command writes it, against the same
// answer with each image's data: URL swapped by hand for a short
// reference, both timed on every edited preview (outside its timed part).
Figures g_edited_preview;
struct AnswerFigures {
  double json_ms = 0, swapped_json_ms = 0, bytes = 0, swapped_bytes = 0;
};
AnswerFigures g_edited_answer;

// Each image's data: URL in the pages swapped for a reference of the
// length of a digest's.
void swap_images_by_hand(PreviewResult& r) {
  for (std::string& svg : r.svg_pages) {
    for (std::size_t at = 0; (at = svg.find("\"data:image/", at)) != std::string::npos; ++at) {
      const std::size_t end = svg.find('"', at + 1);
      if (end == std::string::npos) break;
      svg.replace(at + 1, end - at - 1, "#image-" + std::string(64, '0'));
    }
  }
}

// Times the answer's JSON as sent and with its images swapped by hand.
void time_answer(PreviewResult answer, std::vector<double>& sent, std::vector<double>& swapped) {
  auto t0 = std::chrono::steady_clock::now();
  g_edited_answer.bytes = static_cast<double>(json::to_json(answer).size());
  sent.push_back(ms_since(t0));
  t0 = std::chrono::steady_clock::now();
  swap_images_by_hand(answer);
  g_edited_answer.swapped_bytes = static_cast<double>(json::to_json(answer).size());
  swapped.push_back(ms_since(t0));
}

void BM_PreviewAfterAnEditAgainstBareEngine(benchmark::State& state) {
  Bench b(true);
  int n = 300000;
  std::vector<double> sent, swapped;
  const auto edited = [](Document d) {
    d.lines[3].description += " (revised)";
    return d;
  };
  auto whole = [&] {
    const Document draft = b.add_draft(n++);
    if (!render_preview_for_type(b.db(), b.world(), b.invoice().id, draft.id, std::nullopt, PreviewPages::First))
      return -1.0;
    if (!save_draft_row(b.db(), edited(draft), std::nullopt)) return -1.0;
    const auto t0 = std::chrono::steady_clock::now();
    auto preview =
        render_preview_for_type(b.db(), b.world(), b.invoice().id, draft.id, std::nullopt, PreviewPages::First);
    const double ms = ms_since(t0);
    if (!preview) return -1.0;
    time_answer(std::move(preview).value(), sent, swapped);
    return ms;
  };
  auto bare = [&](BareTimes& t) {
    const Document other = b.add_draft(n++);
    const std::string number = "BARE-" + std::to_string(n);
    if (!compile_typst_markup(b.world(), issue_markup(b, other, number, true))) return false;
    return bare_operations(b.world(), issue_markup(b, edited(other), number, true), Last::Svg, t, 2);
  };
  for (auto _ : state) {
    if (!compare(state, whole, bare, g_edited_preview)) return;
    state.SetIterationTime(g_edited_preview.whole / 1000.0);
  }
  report_shares(state, g_edited_preview);
  g_edited_answer.json_ms = median_of(sent);
  g_edited_answer.swapped_json_ms = median_of(swapped);
}
BENCHMARK(BM_PreviewAfterAnEditAgainstBareEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// An issue right after its preview against a cold issue, on the invoice a
// user sends (two pages: twenty rows, a logo, two tax rates, a payment note
// and notes), in interleaved rounds (which goes first alternating), each
// round two new drafts: one saved, previewed and issued in the user's
// order, the issue timed; the other issued cold. Beside it the engine's
// compile alone: the issue's markup compiled right after the preview's of
// the same draft, against the issue's markup of a new draft. Goals: the
// issue within 0.6 of a cold issue, its compile within 0.5 of a cold one.
struct ReuseFigures {
  double after_preview = 0, cold = 0, compile_after_preview = 0, compile_cold = 0;
};
ReuseFigures g_reuse;

void BM_IssueAfterItsPreview(benchmark::State& state) {
  Bench b(true);
  int n = 200000;
  auto issue = [&](const Document& d) -> double {
    const auto t0 = std::chrono::steady_clock::now();
    auto issued =
        issue_draft_document(b.db(), PdfStoreEnv{.files = platform::real_files(), .world = b.world()}, b.docs(), d.id);
    const double ms = ms_since(t0);
    if (!issued) std::fprintf(stderr, "issue failed: %s\n", issued.error().text().c_str());
    return issued ? ms : -1;
  };
  auto after_preview = [&]() -> double {
    const Document d = b.add_draft(n++);
    auto preview = render_preview_for_type(b.db(), b.world(), b.invoice().id, d.id, std::nullopt, PreviewPages::First);
    if (!preview) return -1;
    return issue(d);
  };
  auto cold = [&]() -> double { return issue(b.add_draft(n++)); };
  auto compile_ms = [&](std::string markup) -> double {
    const auto t0 = std::chrono::steady_clock::now();
    auto doc = compile_measured_markup(b.world(), std::move(markup));
    const double ms = ms_since(t0);
    return doc ? ms : -1;
  };
  auto compile_after_preview = [&]() -> double {
    const Document d = b.add_draft(n++);
    const std::string number = "INV-" + std::to_string(n);
    if (compile_ms(issue_markup(b, d, number, true)) < 0) return -1;
    return compile_ms(issue_markup(b, d, number));
  };
  auto compile_cold = [&]() -> double {
    const Document d = b.add_draft(n++);
    return compile_ms(issue_markup(b, d, "INV-" + std::to_string(n)));
  };
  std::vector<double> a, c, ca, cc;
  for (auto _ : state) {
    for (int i = 0; i < g_settings.warmup + g_settings.runs; ++i) {
      double x = 0, y = 0, cx = 0, cy = 0;
      if (i % 2 == 0) {
        x = after_preview();
        y = cold();
        cx = compile_after_preview();
        cy = compile_cold();
      } else {
        y = cold();
        x = after_preview();
        cy = compile_cold();
        cx = compile_after_preview();
      }
      if (x < 0 || y < 0 || cx < 0 || cy < 0) {
        state.SkipWithError("a preview, an issue or a compile failed");
        return;
      }
      if (i < g_settings.warmup) continue;
      a.push_back(x);
      c.push_back(y);
      ca.push_back(cx);
      cc.push_back(cy);
    }
    g_reuse = {median_of(a), median_of(c), median_of(ca), median_of(cc)};
    state.SetIterationTime(g_reuse.after_preview / 1000.0);
  }
  state.counters["ratio"] = g_reuse.cold > 0 ? g_reuse.after_preview / g_reuse.cold : 0;
  state.counters["compile_ratio"] = g_reuse.compile_cold > 0 ? g_reuse.compile_after_preview / g_reuse.compile_cold : 0;
}
BENCHMARK(BM_IssueAfterItsPreview)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The first issue after a start against a warm issue. Each round makes a
// world as a program start does (no helper yet), asks for the warm-up as
// the host does once it is open (the window once its page has painted),
// lets a second of idleness pass and issues a new draft, then issues three
// more and keeps the last as the warm figure. Beside it, in the same round,
// a world whose first issue starts the helper itself (before the warm-up).
struct StartFigures {
  double first = 0, warm = 0, first_use = 0;
  int rounds = 0;
};
StartFigures g_start;

void BM_FirstIssueAfterStart(benchmark::State& state) {
  Bench b;
  int n = 100000;
  auto issue = [&]() -> double {
    const Document d = b.add_draft(n++);
    const auto t0 = std::chrono::steady_clock::now();
    auto issued =
        issue_draft_document(b.db(), PdfStoreEnv{.files = platform::real_files(), .world = b.world()}, b.docs(), d.id);
    const double ms = ms_since(t0);
    if (!issued) {
      std::fprintf(stderr, "issue failed: %s\n", issued.error().text().c_str());
      return -1;
    }
    return ms;
  };
  std::vector<double> first, warm, first_use;
  for (auto _ : state) {
    for (int round = 0; round < g_settings.start_rounds; ++round) {
      b.renew_world();
      warm_typesetting_engine(b.world());
      std::this_thread::sleep_for(std::chrono::seconds(1));
      first.push_back(issue());
      double last = 0;
      for (int i = 0; i < 3; ++i) last = issue();
      warm.push_back(last);
      b.renew_world();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      first_use.push_back(issue());
      if (first.back() < 0 || last < 0 || first_use.back() < 0) {
        state.SkipWithError("an issue failed");
        return;
      }
    }
    g_start = {median_of(first), median_of(warm), median_of(first_use), g_settings.start_rounds};
    state.SetIterationTime(g_start.first / 1000.0);
  }
  state.counters["first_ms"] = g_start.first;
  state.counters["warm_ms"] = g_start.warm;
  state.counters["ratio"] = g_start.warm > 0 ? g_start.first / g_start.warm : 0;
}
BENCHMARK(BM_FirstIssueAfterStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Rounds asked for by a peer ---------------------------------------------

// `issuing_bench --rounds-on-stdin`: the two-page invoice's issues, one
// round for each line read, so that a peer printing the same invoice is
// timed in turns with them in one run, each side seeing the same load.
// Lines:
//   sample DIR  one issue, its PDF copied to DIR/issued.pdf and the logo's
//               stored bytes to DIR/logo.png; answers "sample ok"
//   round I     a cold issue and an issue right after its preview (which
//               goes first alternating with I), the physical floor (split
//               into the engine's exchange and the storage), and the
//               engine's exchange for the issue's markup right after the
//               preview of the same draft; answers "round" and the times
// An empty line or the end of the input ends the run; a failure answers
// "failed" and ends it with status 1.
class RoundServer {
 public:
  int run() {
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
      if (c != '\n') {
        line.push_back(static_cast<char>(c));
        continue;
      }
      if (line.empty()) break;
      if (!answer(line)) {
        std::printf("failed\n");
        std::fflush(stdout);
        return 1;
      }
      std::fflush(stdout);
      line.clear();
    }
    return 0;
  }

 private:
  bool answer(const std::string& line) {
    if (line.starts_with("sample ")) return sample(fs::path(line.substr(7)));
    if (line.starts_with("round ")) return round(std::atoi(line.c_str() + 6));
    std::fprintf(stderr, "issuing_bench: unknown request %s\n", line.c_str());
    return false;
  }

  std::optional<IssueResult> issue(const Document& d) {
    auto issued =
        issue_draft_document(b_.db(), PdfStoreEnv{.files = platform::real_files(), .world = b_.world()}, b_.docs(), d.id);
    if (!issued) {
      std::fprintf(stderr, "issue failed: %s\n", issued.error().text().c_str());
      return std::nullopt;
    }
    return std::move(issued).value();
  }

  double issue_ms(const Document& d) {
    const auto t0 = std::chrono::steady_clock::now();
    return issue(d) ? ms_since(t0) : -1;
  }

  bool preview(const Document& d) {
    return render_preview_for_type(b_.db(), b_.world(), b_.invoice().id, d.id, std::nullopt, PreviewPages::First)
        .has_value();
  }

  bool sample(const fs::path& dir) {
    auto issued = issue(b_.add_draft(n_++));
    if (!issued) return false;
    std::error_code ec;
    fs::copy_file(issued->pdf_path, dir / "issued.pdf", fs::copy_options::overwrite_existing, ec);
    const std::vector<std::uint8_t> logo = pattern_png(1200, 300);
    if (ec || !platform::real_files().write_atomic(dir / "logo.png", logo)) return false;
    std::printf("sample ok\n");
    return true;
  }

  bool round(int i) {
    double cold = -1, after = -1;
    const auto after_preview = [&] {
      const Document d = b_.add_draft(n_++);
      return preview(d) ? issue_ms(d) : -1;
    };
    if (i % 2 == 0) {
      cold = issue_ms(b_.add_draft(n_++));
      after = after_preview();
    } else {
      after = after_preview();
      cold = issue_ms(b_.add_draft(n_++));
    }
    const Document third = b_.add_draft(n_++);
    double storage = 0;
    const double floor = floor_operations(b_.db(), b_.world(), b_.floor_folder(),
                                          issue_markup(b_, third, "FLOOR-" + std::to_string(n_)), n_, 2, &storage);
    // The markup the draft's issue would write: under the number its
    // preview printed, which is the one the issue takes.
    const Document fourth = b_.add_draft(n_++);
    if (!preview(fourth)) return false;
    auto number = peek_document_number(b_.db(), fourth.id, fourth.issue_date);
    if (!number) return false;
    std::string markup = issue_markup(b_, fourth, number.value());
    const auto t0 = std::chrono::steady_clock::now();
    auto made = compile_measured_markup_with_pdf(b_.world(), std::move(markup), PdfTimestamp{1700000000}, Archival::Yes);
    const double engine_after_preview = ms_since(t0);
    if (cold < 0 || after < 0 || floor < 0 || !made || !made->pdf) return false;
    std::printf("round cold=%.3f after_preview=%.3f floor=%.3f storage=%.3f engine_after_preview=%.3f\n", cold, after,
                floor, storage, engine_after_preview);
    return true;
  }

  Bench b_{true};
  int n_ = 500000;
};

// `goal` 0: the ratio is tracked, its goal being stated against another
// baseline.
void print_figures(const char* what, const Figures& f, const char* last, double goal) {
  if (f.whole <= 0 || f.bare <= 0) return;
  char verdict[64];
  if (goal > 0) {
    std::snprintf(verdict, sizeof verdict, "goal at most %.1f", goal);
  } else {
    std::snprintf(verdict, sizeof verdict, "tracked");
  }
  std::printf("%s, warm: %.2f ms; engine's single compile and %s %.2f ms (compile %.2f, %s %.2f); ratio %.3f (%s)\n",
              what, f.whole, last, f.bare, f.share.compile, last, f.share.last, f.whole / f.bare, verdict);
  std::printf(
      "%s against the two-pass operations (compile, probes %.2f, frames %.2f, %s) %.2f ms: ratio %.3f\n", what,
      f.share.probes, f.share.frames, last, f.two_pass, f.two_pass > 0 ? f.whole / f.two_pass : 0);
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  using quorvane::g_settings;
  quorvane::install_timed_database_files();
  if (argc == 2 && std::string_view(argv[1]) == "--rounds-on-stdin") return quorvane::RoundServer().run();
  if (quorvane::bench::smoke_run(argc, argv)) {
    // A smoke run: every part, with small counts.
    g_settings.runs = 4;
    g_settings.warmup = 1;
    g_settings.start_rounds = 1;
  }
  quorvane::bench::print_load("before");
  if (!quorvane::bench::run_benchmarks(argc, argv)) return 1;
  quorvane::bench::print_load("after");
  // Its syncs and commit are no part of this baseline: the issue's goal is
  // against the physical floor, printed below.
  quorvane::print_figures("cold issue of the two-page invoice", quorvane::g_issue, "archival PDF", 0);
  if (const auto& f = quorvane::g_issue; f.whole > 0 && f.floor > 0) {
    std::printf(
        "cold issue of the two-page invoice (a 1200 x 300 px logo, two tax rates, a payment note, notes; two pages, "
        "checked), warm: %.2f ms; the physical floor (the engine's one compile with its probe query and archival "
        "PDF, the file's sync, one commit) %.2f ms; ratio %.3f (goal at most 1.15); the program's own share (each "
        "issue less its round's floor) %.2f ms\n",
        f.whole, f.floor, f.whole / f.floor, f.program_share);
  }
  if (const auto& r = quorvane::g_reuse; r.cold > 0 && r.compile_cold > 0) {
    std::printf(
        "issue right after its preview (saved, previewed, issued; the two-page invoice with a logo, two tax rates, "
        "a payment note and notes): %.2f ms; a cold issue of a new draft %.2f ms; ratio %.3f (goal at most 0.6)\n",
        r.after_preview, r.cold, r.after_preview / r.cold);
    std::printf(
        "its compile right after the preview's: %.2f ms; a cold compile %.2f ms; ratio %.3f (goal at most 0.5)\n",
        r.compile_after_preview, r.compile_cold, r.compile_after_preview / r.compile_cold);
  }
  if (const auto& s = quorvane::g_start; s.warm > 0) {
    std::printf(
        "first issue after a start and a second of idleness (median of %d starts): %.2f ms; a warm issue %.2f ms; "
        "ratio %.3f (goal at most 1.5); without the warm-up (the helper started by the first issue) %.2f ms, "
        "ratio %.3f\n",
        s.rounds, s.first, s.warm, s.first / s.warm, s.first_use, s.first_use / s.warm);
  }
  quorvane::print_figures("first-page preview of the one-page invoice", quorvane::g_preview, "SVG", 1.2);
  quorvane::print_figures("first-page preview after a one-line edit", quorvane::g_edited_preview, "SVG", 1.2);
  if (const auto& a = quorvane::g_edited_answer; a.bytes > 0 && quorvane::g_edited_preview.whole > 0) {
    std::printf(
        "its answer written: %.3f ms for %.0f KB; with its images swapped for references by hand: %.3f ms for %.0f "
        "KB; the swap would save %.2f %% of the edited preview\n",
        a.json_ms, a.bytes / 1024, a.swapped_json_ms, a.swapped_bytes / 1024,
        100 * (a.json_ms - a.swapped_json_ms) / quorvane::g_edited_preview.whole);
  }
  if (const auto& f = quorvane::g_files; f.issue > 0 && f.unsynced > 0) {
    std::printf(
        "crash-safe file of the issue: synced hidden write and no-replace move %.2f ms (%.1f %% of the issue); "
        "an unsynced exclusive create of the same bytes %.2f ms; ratio %.2f\n",
        f.synced, 100 * f.synced / f.issue, f.unsynced, f.synced / f.unsynced);
    std::printf("the hidden name made durable while the engine typesets: %.2f ms (beside the issue's time)\n",
                f.named);
    // The two syncs have no counterpart in the bare operations; the issue
    // without them shows what the issue path itself adds to the engine.
    std::printf(
        "the database's syncs during the issue (its commit, and a checkpoint when one falls due) %.2f ms; "
        "the issue without them and its bytes' sync %.2f ms: ratio %.3f against the engine's single compile "
        "and archival PDF\n",
        f.db_sync, f.issue_without_syncs, quorvane::g_issue.bare > 0 ? f.issue_without_syncs / quorvane::g_issue.bare : 0);
  }
  return 0;
}
