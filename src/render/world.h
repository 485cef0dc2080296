#pragma once
// The typesetting world and the operations that compile and export through
// it. A world is made by new_typst_world() and held by a shared pointer: the
// host owns one and hands it to commands, and every compiled document holds
// its world, so a world lives as long as anything typeset in it.
//
// The world is closed: one main source ("/main.typ", replaced by every
// compile), the files registered under "/assets/...", the eight built-in fonts
// and the date 1970-01-01. The engine itself runs in a helper process
// (render/engine_host.h); the world holds what is sent to it, so a helper
// that dies is replaced and handed the same fonts and files.
//
// Lock order: the database mutex, then the compile lock, then the world's
// source, file and date locks (never two of these at once), then the helper
// channel (render/engine_host.h). The file list a request needs is taken
// before the channel lock, never under it. A broken world lock (one held when
// a fatal error left) stops every later user with a TypesettingFatal naming
// it; the compile lock ignores that.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/engine_error.h"
#include "render/engine_host.h"
#include "render/fonts.h"
#include "util/result.h"

namespace quorvane {

// A lock that remembers a fatal error that left while it was held.
class BreakableMutex {
 public:
  // Holds the lock for its scope; returned by value (never copied or moved).
  class [[nodiscard]] Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

   private:
    friend class BreakableMutex;
    explicit Guard(BreakableMutex& m) : m_(&m), exceptions_(std::uncaught_exceptions()) {}
    BreakableMutex* m_;
    int exceptions_;
  };

  // Takes the lock; when it is broken, releases it and throws
  // TypesettingFatal(`broken_message`).
  Guard lock(const char* broken_message);
  // Takes the lock whether broken or not.
  Guard lock_even_if_broken();
  bool broken() const;

 private:
  friend class Guard;
  std::mutex mu_;
  bool broken_ = false;  // guarded by mu_
};

struct WorldDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  friend bool operator==(const WorldDate&, const WorldDate&) = default;
};

// The engine's "file not found" for a virtual path of the world.
struct WorldFileError {
  std::string path;
  std::string text() const { return "file not found (searched at " + path + ")"; }
};

enum class WorldLock { Source, Files, Date, Compile };

class TypesettingWorld;

// A new world: the virtual main path, the built-in fonts (loaded now if this
// is their first use; a font that cannot be read is fatal), an empty main
// source and file map, and the date. Starts no helper yet. The only way to
// make a world.
std::shared_ptr<TypesettingWorld> new_typst_world();

class TypesettingWorld : public std::enable_shared_from_this<TypesettingWorld> {
 public:
  ~TypesettingWorld();
  TypesettingWorld(const TypesettingWorld&) = delete;
  TypesettingWorld& operator=(const TypesettingWorld&) = delete;

  const std::string& main_path() const { return main_path_; }
  const FontBook& book() const { return book_; }
  const std::vector<LoadedFont>& fonts() const { return fonts_->fonts; }
  EngineHost& engine() { return *engine_; }
  const std::shared_ptr<EngineHost>& engine_shared() const { return engine_; }

 private:
  friend class WorldAccess;
  friend std::shared_ptr<TypesettingWorld> new_typst_world();
  TypesettingWorld();

  // Set at construction, read without a lock.
  const std::string main_path_ = "/main.typ";
  const BuiltinFonts* const fonts_;
  const FontBook book_;
  const std::shared_ptr<EngineHost> engine_;  // takes its channel lock itself

  // Lock order: compile_mu_, then one of source_mu_, files_mu_ and date_mu_
  // (never two of them at once), then the engine's channel lock.
  BreakableMutex compile_mu_;  // one compile (or recompile) at a time; guards nothing below

  // State below is guarded by source_mu_.
  mutable BreakableMutex source_mu_;
  std::shared_ptr<const std::string> main_source_;

  // State below is guarded by files_mu_.
  mutable BreakableMutex files_mu_;
  // In registration order; one entry per path, and one per path without its
  // extension (a newer registration of "/assets/a-preview.png" replaces
  // "/assets/a-preview.jpg").
  std::vector<std::pair<std::string, SharedBytes>> files_;

  // State below is guarded by date_mu_.
  mutable BreakableMutex date_mu_;
  WorldDate date_;
};

// ---- World interface --------------------------------------------------------

// The main file's virtual path.
const std::string& world_main(const TypesettingWorld& world);
const FontBook& world_book(const TypesettingWorld& world);
// The current main source for the main path (empty before the first
// compile); the not-found error for any other path.
Result<std::shared_ptr<const std::string>, WorldFileError> world_source(
    const TypesettingWorld& world, std::string_view path);
// The bytes registered under `path`, or the not-found error.
Result<SharedBytes, WorldFileError> world_file(const TypesettingWorld& world,
                                               std::string_view path);
// The font at `index` of the built-in list, or none from index 6 on.
const LoadedFont* world_font(const TypesettingWorld& world, std::size_t index);
// Always 1970-01-01; the offset is ignored. The engine in the helper cannot
// be given this date, so markup must never ask the engine for today.
WorldDate world_today(const TypesettingWorld& world,
                      std::optional<std::int64_t> offset_hours = std::nullopt);

// Registers `bytes` under the virtual path `path` ("/assets/{id}-{variant}.{ext}"),
// replacing earlier bytes under the same path and dropping a file registered
// under the same path with another extension (a superseded copy of the same
// image), so the file list does not only grow. Takes only the file lock, so
// it may run while another thread compiles; the bytes reach the helper
// before its next compile or export, and dropped files leave it then. A path
// outside "/assets/" (or with "." or ".." parts) is fatal: "virtual path is
// valid".
void add_world_file(TypesettingWorld& world, std::string_view path, Bytes bytes);
void add_world_file(TypesettingWorld& world, std::string_view path, SharedBytes bytes);

// Runs `fail` under one of the world's locks and lets its exception leave,
// which breaks that lock as any fatal error would. For tests of the broken
// states only.
void break_world_lock_for_testing(TypesettingWorld& world, WorldLock which);

// ---- Compiled documents -----------------------------------------------------

enum class Archival { No, Yes };

// The PDF creation time, in whole seconds since the Unix epoch (UTC).
struct PdfTimestamp {
  std::int64_t unix_seconds = 0;
};

namespace detail {
struct DocState;
}

// The engine's paged document, owned by the caller of compile_typst_markup
// and exportable any number of times, from any thread, without the compile
// lock. It holds its world, so the world and its helper outlive it. While
// it is alive the helper that holds it is not recycled; if that helper dies
// anyway, the document is compiled again from its markup before its next
// use.
class CompiledDocument {
 public:
  CompiledDocument(CompiledDocument&&) noexcept;
  CompiledDocument& operator=(CompiledDocument&&) noexcept;
  ~CompiledDocument();

  std::size_t page_count() const;
  const std::string& markup() const;

 private:
  friend class WorldAccess;
  explicit CompiledDocument(std::shared_ptr<detail::DocState> state);
  std::shared_ptr<detail::DocState> state_;
};

// Compiles `markup` as the world's main source under the compile lock.
// Warnings are dropped; errors come back as their messages, in the engine's
// order. The main source keeps the markup whatever the outcome.
// Throws TypesettingFatal "world source mutex poisoned" when the source lock
// is broken.
Result<CompiledDocument, EngineMessages> compile_typst_markup(TypesettingWorld& world,
                                                              std::string markup);

// compile_typst_markup, whose one compile also reads where every `metadata`
// element was placed, so that read_metadata_probes asks the engine nothing
// more. The pages and their PDF are those compile_typst_markup makes of the
// same markup.
Result<CompiledDocument, EngineMessages> compile_measured_markup(TypesettingWorld& world,
                                                                 std::string markup);

// compile_measured_markup and export_pdf_bytes of its document in one
// exchange with the engine: the document and its probes, and the PDF bytes
// or the export's messages (a failed export leaves the document usable).
//
// With `helper` (one of an EnginePool's), the compile runs on that helper
// beside the compiles of the others: it takes no compile lock and leaves
// the world's main source as it is. Null or the world's own helper: the
// world's compile as above.
struct MeasuredWithPdf {
  CompiledDocument doc;
  Result<Bytes, EngineMessages> pdf;
};
Result<MeasuredWithPdf, EngineMessages> compile_measured_markup_with_pdf(
    TypesettingWorld& world, std::string markup, PdfTimestamp timestamp, Archival archival,
    const std::shared_ptr<EngineHost>& helper = nullptr);

// PDF bytes of `doc`: plain, or archival (PDF/A-2a; the engine takes one PDF
// standard at a time). The same document and timestamp give the same bytes.
// The engine package forms the PDF's document identifier itself, from the
// document's title; `identifier` is not passed to it.
Result<Bytes, EngineMessages> export_pdf_bytes(const CompiledDocument& doc,
                                               std::string_view identifier, PdfTimestamp timestamp,
                                               Archival archival);
// Archival when possible: on failure the archival messages are dropped and
// the plain export's result is answered.
Result<Bytes, EngineMessages> export_pdf_prefer_archival(const CompiledDocument& doc,
                                                         std::string_view identifier,
                                                         PdfTimestamp timestamp);

// One standalone SVG text per page, in page order. Fails only when the
// helper cannot be reached.
Result<std::vector<std::string>, EngineMessages> render_pages_to_svg(const CompiledDocument& doc);

// The pages as render_pages_to_svg gives them (with `first_only`, the first
// page alone, or none when there is none), and from the same drawing of the
// whole document the distinct characters of every page's laid-out text
// (characters no font covers included), in order of first appearance.
struct RenderedPages {
  std::vector<std::string> svg_pages;
  std::string characters;  // UTF-8
};
Result<RenderedPages, EngineMessages> render_pages_with_text(const CompiledDocument& doc,
                                                            bool first_only);

// The distinct characters of the document's laid-out text, as
// render_pages_with_text gives them, without sending the pages.
Result<std::string, EngineMessages> laid_out_characters(const CompiledDocument& doc);

// Each page's size and frame tree, with every text run as the engine laid it
// out (characters no font covers included).
Result<std::vector<PageFrame>, EngineMessages> document_page_frames(const CompiledDocument& doc);

// Every `metadata` element of the document with its page and position, in
// document order: those its compile read when it was compiled measured,
// else from a compile of its markup with the helper's query.
Result<std::vector<MetadataProbe>, EngineMessages> read_metadata_probes(
    const CompiledDocument& doc);

// The text items of `frame` and all its nested groups, in depth-first item
// order; the references point into `frame`.
std::vector<const TextItem*> collect_frame_text_items(const Frame& frame);
void collect_frame_text_items(const Frame& frame, std::vector<const TextItem*>& out);

// The helper process of `world`, for diagnostics, tests and benchmarks.
EngineStatus engine_status(TypesettingWorld& world);

// Starts the world's helper on a thread of its own and warms its engine,
// so that the first document typeset does not wait for either
// (EngineHost::warm_up_in_background). Returns at once.
void warm_typesetting_engine(TypesettingWorld& world);

// ---- Several helpers at once ------------------------------------------------

// The helpers a pool runs: min(4, the processors this process may use, the
// available memory / 320 MiB, the most one helper may grow to before it is
// replaced), and at least one.
std::size_t engine_pool_size();

// Helpers that typeset documents side by side, for work of many documents
// (a batch): helper 0 is the world's own (warm, shared with every other
// compile of the world), the others are made for the pool, start on their
// first compile and stop once the pool and every document compiled on them
// are gone. Compiles on them run in parallel, one per helper at a time.
class EnginePool {
 public:
  EnginePool(TypesettingWorld& world, std::size_t size);
  std::size_t size() const { return helpers_.size(); }
  const std::shared_ptr<EngineHost>& helper(std::size_t i) const { return helpers_.at(i); }

 private:
  std::vector<std::shared_ptr<EngineHost>> helpers_;
};

}  // namespace quorvane
