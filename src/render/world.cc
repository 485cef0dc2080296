/*
 * Compiles markup into documents on a helper engine and answers requests about them: PDF, SVG
 * pages, characters, frames and probes. A world keeps the main source, the registered files and
 * the date behind separate locks, and WorldAccess takes each of these for a single read or write
 * and hands back copies, so no state lock is held while the engine works. A compile passes through
 * compile_in, which wraps the engine's reference in a shared DocState. Later requests go through
 * doc_call, which locks that state and compiles the markup again when the engine reports the
 * reference stale.
 */
#include "render/world.h"

#include <algorithm>

// GCC 12 at -O3 warns falsely that the key comparison of a record whose
// keys are all short reads past them (as in render/engine_reply.cc).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#include "json/json.h"
#pragma GCC diagnostic pop
#include "json/writer.h"
#include "platform/machine.h"

namespace quorvane {

// ---- BreakableMutex -----------------------------------------------------------

BreakableMutex::Guard::~Guard() {
  // A fatal error leaving while the lock is held breaks it.
  if (std::uncaught_exceptions() > exceptions_) m_->broken_ = true;
  // broken_ is written before this unlock because mu_ guards it; the next thread to take the lock
  // is then certain to see it.
  m_->mu_.unlock();
}

// The guard is built in the return statement itself, so no copy or move takes place and the
// exception count it stores is the one at the moment of locking.
BreakableMutex::Guard BreakableMutex::lock(const char* broken_message) {
  mu_.lock();
  if (broken_) {
    // No Guard exists yet at this point, so nothing else would release the mutex; throwing without
    // this unlock would leave it held for good.
    mu_.unlock();
    throw TypesettingFatal(broken_message);
  }
  return Guard(*this);
}

// Leaves broken_ as it is: a lock broken earlier stays broken for callers of lock().
BreakableMutex::Guard BreakableMutex::lock_even_if_broken() {
  mu_.lock();
  return Guard(*this);
}

bool BreakableMutex::broken() const {
  // mu_ is not mutable, so the const method casts to be able to lock it; the flag is read under
  // the lock because a Guard in another thread may be setting it.
  auto& self = const_cast<BreakableMutex&>(*this);
  std::lock_guard<std::mutex> lock(self.mu_);
  return broken_;
}

namespace {
constexpr const char* kSourceBroken = "world source mutex poisoned";
constexpr const char* kFilesBroken = "world files mutex poisoned";
constexpr const char* kDateBroken = "world date mutex poisoned";

// Accepts a path with something after "/assets/" and no NUL, backslash, empty, "." or ".." part.
// "/assets/a.png" passes; "/assets/" fails on its length, "/assets//a.png" on its empty part and
// "/assets/../a.png" on "..".
bool valid_asset_path(std::string_view path) {
  constexpr std::string_view prefix = "/assets/";
  if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) return false;
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos)
    return false;
  // Dropping the leading slash keeps the first part from being empty, which the loop would refuse:
  // "/assets/a.png" is walked as "assets", then "a.png".
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// The path without the extension of its last part.
std::string_view without_extension(std::string_view path) {
  // Only a dot after the last slash starts an extension: "/assets/a-preview.png" gives
  // "/assets/a-preview", "/assets/a.b.png" gives "/assets/a.b", and "/assets/v1.2/logo" comes back
  // whole. The result is a view into the argument and lives no longer than it.
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return path;
  return path.substr(0, dot);
}
}  // namespace

// ---- The world ----------------------------------------------------------------

class WorldAccess {
 public:
  // Copies the list under the lock, so callers can walk it or send it while other threads register
  // files. The entries share their byte buffers with the world; the image data itself is not
  // copied.
  static std::vector<std::pair<std::string, SharedBytes>> files(const TypesettingWorld& w) {
    auto g = w.files_mu_.lock(kFilesBroken);
    return w.files_;
  }
  static BreakableMutex& lock_of(TypesettingWorld& w, WorldLock which) {
    switch (which) {
      case WorldLock::Source:
        return w.source_mu_;
      case WorldLock::Files:
        return w.files_mu_;
      case WorldLock::Date:
        return w.date_mu_;
      case WorldLock::Compile:
        // Leaves the switch for the return below it, so the function returns a lock on every path.
        break;
    }
    return w.compile_mu_;
  }
  static std::shared_ptr<const std::string> source(const TypesettingWorld& w) {
    auto g = w.source_mu_.lock(kSourceBroken);
    return w.main_source_;
  }
  // Swaps the pointer and leaves the old string untouched, so a reader that got it from source()
  // keeps a valid text.
  static void set_source(TypesettingWorld& w, std::shared_ptr<const std::string> s) {
    auto g = w.source_mu_.lock(kSourceBroken);
    w.main_source_ = std::move(s);
  }
  static WorldDate date(const TypesettingWorld& w) {
    auto g = w.date_mu_.lock(kDateBroken);
    return w.date_;
  }
  static void add_file(TypesettingWorld& w, std::string path, SharedBytes bytes) {
    auto g = w.files_mu_.lock(kFilesBroken);
    // The same image under another extension (a preview that is re-encoded
    // now and was not before) is superseded: its bytes would never be asked
    // for again.
    const std::string_view stem = without_extension(path);
    // With "/assets/a-preview.jpg" registered, adding "/assets/a-preview.png" gives the same stem
    // under a different path, so the jpg entry goes and the png is appended below. An entry with
    // the identical path is spared here because the loop that follows may keep its buffer. The
    // stem is a view into path, so this must run before path is moved.
    std::erase_if(w.files_, [&](const auto& f) {
      return f.first != path && without_extension(f.first) == stem;
    });
    for (auto& [p, b] : w.files_) {
      if (p == path) {
        // The same image registered again (every issue and preview loads
        // its marks) keeps the buffer the helper already holds, so it is
        // neither sent again nor decoded again by the engine.
        if (b != bytes && *b != *bytes) b = std::move(bytes);
        return;
      }
    }
    w.files_.emplace_back(std::move(path), std::move(bytes));
  }
  static BreakableMutex& compile_lock(TypesettingWorld& w) { return w.compile_mu_; }
  static CompiledDocument make_doc(std::shared_ptr<detail::DocState> s) {
    return CompiledDocument(std::move(s));
  }
  static const std::shared_ptr<detail::DocState>& state(const CompiledDocument& d) {
    return d.state_;
  }
};

// book_ is copied out of fonts_, which works because the class declares fonts_ first and members
// are initialised in declaration order. main_source_ starts as an empty string, not a null
// pointer, so readers may dereference it before any compile.
TypesettingWorld::TypesettingWorld()
    : fonts_(&init_builtin_fonts()),
      book_(fonts_->book),
      engine_(std::make_shared<EngineHost>()),
      main_source_(std::make_shared<const std::string>()) {}

TypesettingWorld::~TypesettingWorld() = default;

std::shared_ptr<TypesettingWorld> new_typst_world() {
  // The constructor is private, which rules out std::make_shared here. The world has to be owned
  // by a shared pointer because compile_in calls shared_from_this() on it.
  return std::shared_ptr<TypesettingWorld>(new TypesettingWorld());
}

const std::string& world_main(const TypesettingWorld& world) { return world.main_path(); }

const FontBook& world_book(const TypesettingWorld& world) { return world.book(); }

Result<std::shared_ptr<const std::string>, WorldFileError> world_source(
    const TypesettingWorld& world, std::string_view path) {
  if (path != world.main_path()) return unexpected(WorldFileError{std::string(path)});
  return WorldAccess::source(world);
}

Result<SharedBytes, WorldFileError> world_file(const TypesettingWorld& world,
                                               std::string_view path) {
  // Searches a copy of the list, which the loop keeps alive until it ends; the returned pointer
  // shares ownership of the bytes, so they stay valid after the copy is gone or the entry is
  // replaced.
  for (auto& [p, b] : WorldAccess::files(world)) {
    if (p == path) return b;
  }
  return unexpected(WorldFileError{std::string(path)});
}

const LoadedFont* world_font(const TypesettingWorld& world, std::size_t index) {
  return index < world.fonts().size() ? &world.fonts()[index] : nullptr;
}

WorldDate world_today(const TypesettingWorld& world, std::optional<std::int64_t>) {
  return WorldAccess::date(world);
}

void add_world_file(TypesettingWorld& world, std::string_view path, SharedBytes bytes) {
  // A null buffer is refused together with a bad path because add_file dereferences the pointer
  // when it compares contents.
  if (!valid_asset_path(path) || !bytes) throw TypesettingFatal("virtual path is valid");
  WorldAccess::add_file(world, std::string(path), std::move(bytes));
}

void add_world_file(TypesettingWorld& world, std::string_view path, Bytes bytes) {
  add_world_file(world, path, std::make_shared<const Bytes>(std::move(bytes)));
}

void break_world_lock_for_testing(TypesettingWorld& world, WorldLock which) {
  BreakableMutex& m = WorldAccess::lock_of(world, which);
  try {
    // The guard is destroyed while the exception below unwinds, so its destructor sees one more
    // uncaught exception than at locking and marks the lock broken. Taking it whether broken or
    // not lets the call be repeated on the same lock.
    auto g = m.lock_even_if_broken();
    throw TypesettingFatal("broken on purpose");
  } catch (const TypesettingFatal&) {
  }
}

// ---- Compiled documents -------------------------------------------------------

namespace detail {
struct DocState {
  std::shared_ptr<TypesettingWorld> world;
  std::shared_ptr<EngineHost> engine;
  std::shared_ptr<const std::string> markup;
  bool measured = false;  // compiled with its probes
  std::size_t pages = 0;
  std::optional<std::vector<MetadataProbe>> probes;  // read by its compile; guarded by mu
  std::mutex mu;  // guards ref; taken before the world's compile and file locks
  EngineDocRef ref;

  ~DocState() {
    // The destructor body runs before the members are destroyed, so the engine is still held here
    // and can be told to let go of the document.
    if (engine) engine->release(ref);
  }
};
}  // namespace detail

CompiledDocument::CompiledDocument(std::shared_ptr<detail::DocState> state)
    : state_(std::move(state)) {}
CompiledDocument::CompiledDocument(CompiledDocument&&) noexcept = default;
CompiledDocument& CompiledDocument::operator=(CompiledDocument&&) noexcept = default;
CompiledDocument::~CompiledDocument() = default;

// A document that has been moved from has no state; it reports zero pages here and an empty markup
// below.
std::size_t CompiledDocument::page_count() const { return state_ ? state_->pages : 0; }

const std::string& CompiledDocument::markup() const {
  static const std::string empty;
  return state_ && state_->markup ? *state_->markup : empty;
}

namespace {

Result<CompiledDocument, EngineMessages> compile_in(
    TypesettingWorld& world, std::string markup, bool measured,
    std::optional<EnginePdfRequest> pdf_request = std::nullopt,
    std::optional<Result<Bytes, EngineMessages>>* pdf = nullptr,
    const std::shared_ptr<EngineHost>& helper = nullptr) {
  const std::shared_ptr<EngineHost>& engine =
      helper != nullptr ? helper : world.engine_shared();
  // A pool's own helper compiles beside the world's: only the world's
  // helper compiles the main source under the compile lock.
  const bool own = engine == world.engine_shared();
  auto source = std::make_shared<const std::string>(std::move(markup));
  auto compile = [&] {
    // The file list is taken before the helper's channel lock, so the two
    // locks are never held together.
    const EngineHost::FileList files = WorldAccess::files(world);
    return engine->compile(*source, files, measured, pdf_request);
  };
  Result<EngineCompiled, EngineMessages> compiled = [&] {
    if (!own) return compile();
    auto compile_guard = WorldAccess::compile_lock(world).lock_even_if_broken();
    // Set before the compile, so the main source holds the new markup even when the compile fails.
    // The compile lock stays held through both steps, which keeps another compile on the world's
    // helper from replacing the source in between.
    WorldAccess::set_source(world, source);
    return compile();
  }();
  if (!compiled) return unexpected(std::move(compiled).error());
  // Reached only after a successful compile; on failure the caller's optional keeps the value it
  // had.
  if (pdf != nullptr) *pdf = std::move(compiled->pdf);
  auto state = std::make_shared<detail::DocState>();
  // Needs a world already owned by a shared pointer; the state then keeps it alive for later
  // recompiles.
  state->world = world.shared_from_this();
  state->engine = engine;
  state->markup = std::move(source);
  state->measured = measured;
  state->pages = compiled->ref.pages;
  state->ref = compiled->ref;
  state->probes = std::move(compiled->probes);
  return WorldAccess::make_doc(std::move(state));
}

// Sends a request about `doc`; when the helper that compiled it is gone, the
// document is compiled again from its markup (under the compile lock, without
// touching the main source) and the request is sent once more.
Result<EngineReply, EngineMessages> doc_call(const CompiledDocument& doc, std::string_view op,
                                             const EngineHost::RequestMembers& members = {}) {
  const auto& state = WorldAccess::state(doc);
  if (!state || !state->engine) return unexpected(EngineMessages{"no compiled document"});
  // Held over the whole exchange, so requests about one document run one after another and none
  // can use a reference that another thread is replacing. Requests about different documents do
  // not wait for each other here.
  std::lock_guard<std::mutex> lock(state->mu);
  for (int attempt = 0;; ++attempt) {
    const EngineHost::FileList files = WorldAccess::files(*state->world);
    auto r = state->engine->doc_request(state->ref, op, members, files);
    if (r) return std::move(r).value();
    // A stale answer on attempt 0 leads to a recompile and attempt 1; a second stale answer ends
    // the call, so the loop sends at most two requests. An error that is not stale is returned at
    // once, without a recompile.
    if (!r.error().stale || attempt > 0) {
      if (r.error().stale)
        return unexpected(
            EngineMessages{"the typesetting engine restarted twice during one request"});
      return unexpected(std::move(r.error().messages));
    }
    auto compile_guard = WorldAccess::compile_lock(*state->world).lock_even_if_broken();
    // Uses the measured flag of the first compile and the files registered now, not those of the
    // first compile. The compile guard ends with this pass of the loop, before the request is sent
    // again.
    auto fresh =
        state->engine->compile(*state->markup, WorldAccess::files(*state->world), state->measured);
    if (!fresh) return unexpected(std::move(fresh).error());
    // The old reference is given up only once a new one is in hand; after a failed recompile the
    // state still holds the old one, and the next request starts from there.
    state->engine->release(state->ref);
    state->ref = fresh->ref;
  }
}

const EngineMessages kMalformed{"the typesetting engine sent a malformed reply"};

std::vector<std::string> page_texts(std::vector<Bytes>& frames) {
  std::vector<std::string> out;
  out.reserve(frames.size());
  for (auto& f : frames) out.emplace_back(f.begin(), f.end());
  return out;
}

// Declared here, with the namespaces closed after it, because the Record specialisation has to sit
// in quorvane::json and be seen before chars_of uses it.
struct CharsJson {
  std::string chars;
};

}  // namespace
}  // namespace quorvane

namespace quorvane::json {
template <>
struct Record<CharsJson> {
  static constexpr std::string_view name = "CharsJson";
  static constexpr auto fields = std::make_tuple(field("chars", &CharsJson::chars));
};
}  // namespace quorvane::json

namespace quorvane {
namespace {

Result<std::string, EngineMessages> chars_of(const std::string& header_json) {
  auto answer = json::from_json_text<CharsJson>(header_json);
  if (!answer) return unexpected(kMalformed);
  return std::move(answer->chars);
}

}  // namespace

Result<CompiledDocument, EngineMessages> compile_typst_markup(TypesettingWorld& world,
                                                              std::string markup) {
  return compile_in(world, std::move(markup), false);
}

Result<CompiledDocument, EngineMessages> compile_measured_markup(TypesettingWorld& world,
                                                                 std::string markup) {
  return compile_in(world, std::move(markup), true);
}

Result<MeasuredWithPdf, EngineMessages> compile_measured_markup_with_pdf(
    TypesettingWorld& world, std::string markup, PdfTimestamp timestamp, Archival archival,
    const std::shared_ptr<EngineHost>& helper) {
  std::optional<Result<Bytes, EngineMessages>> pdf;
  auto doc = compile_in(world, std::move(markup), true,
                        EnginePdfRequest{.timestamp = timestamp.unix_seconds, .archival = archival == Archival::Yes},
                        &pdf, helper);
  // Three outcomes are kept apart: a failed compile is the outer error, a successful compile whose
  // reply carries no PDF result is malformed, and a failed export travels inside the pdf member
  // beside a usable document.
  if (!doc) return unexpected(std::move(doc).error());
  if (!pdf) return unexpected(kMalformed);
  return MeasuredWithPdf{.doc = std::move(doc).value(), .pdf = std::move(*pdf)};
}

Result<Bytes, EngineMessages> export_pdf_bytes(const CompiledDocument& doc,
                                               std::string_view /*identifier*/,
                                               PdfTimestamp timestamp, Archival archival) {
  auto r = doc_call(doc, "pdf", [&](json::Writer& w) {
    w.key("timestamp");
    w.int64(timestamp.unix_seconds);
    if (archival == Archival::Yes) {
      w.key("standard");
      w.string("a-2a");
    }
  });
  if (!r) return unexpected(std::move(r).error());
  // A PDF answer is exactly one frame; none or several count as malformed, which also makes the
  // index below valid.
  if (r->frames.size() != 1) return unexpected(kMalformed);
  return std::move(r->frames[0]);
}

Result<Bytes, EngineMessages> export_pdf_prefer_archival(const CompiledDocument& doc,
                                                         std::string_view identifier,
                                                         PdfTimestamp timestamp) {
  auto archival = export_pdf_bytes(doc, identifier, timestamp, Archival::Yes);
  // Any failure leads to the plain attempt, not just one about the archival standard. The second
  // call is a separate request with its own stale handling.
  if (archival) return archival;
  return export_pdf_bytes(doc, identifier, timestamp, Archival::No);
}

Result<std::vector<std::string>, EngineMessages> render_pages_to_svg(const CompiledDocument& doc) {
  auto r = doc_call(doc, "svg");
  if (!r) return unexpected(std::move(r).error());
  return page_texts(r->frames);
}

Result<RenderedPages, EngineMessages> render_pages_with_text(const CompiledDocument& doc,
                                                            bool first_only) {
  auto r = doc_call(doc, "svg", [first_only](json::Writer& w) {
    w.key("chars");
    w.boolean(true);
    if (first_only) {
      w.key("first");
      w.boolean(true);
    }
  });
  if (!r) return unexpected(std::move(r).error());
  // The characters arrive in the reply's JSON header while the pages arrive as its frames, so one
  // reply fills both members.
  auto chars = chars_of(r->header_json);
  if (!chars) return unexpected(std::move(chars).error());
  return RenderedPages{.svg_pages = page_texts(r->frames), .characters = std::move(chars).value()};
}

Result<std::string, EngineMessages> laid_out_characters(const CompiledDocument& doc) {
  auto r = doc_call(doc, "chars");
  if (!r) return unexpected(std::move(r).error());
  return chars_of(r->header_json);
}

Result<std::vector<PageFrame>, EngineMessages> document_page_frames(const CompiledDocument& doc) {
  auto r = doc_call(doc, "frames");
  if (!r) return unexpected(std::move(r).error());
  auto pages = read_page_frames(r->header_json);
  if (!pages) return unexpected(kMalformed);
  return std::move(pages).value();
}

Result<std::vector<MetadataProbe>, EngineMessages> read_metadata_probes(
    const CompiledDocument& doc) {
  if (const auto& state = WorldAccess::state(doc)) {
    // The lock lives in this inner block because doc_call takes the same mutex, which is not
    // recursive; holding it further would deadlock.
    std::lock_guard<std::mutex> lock(state->mu);
    // An empty list still counts as read and is returned without asking the engine. Probes fetched
    // by the request below are not stored, so a document compiled unmeasured asks again on the
    // next call.
    if (state->probes) return *state->probes;
  }
  auto r = doc_call(doc, "probes");
  if (!r) return unexpected(std::move(r).error());
  auto probes = read_metadata_probes_answer(r->header_json);
  if (!probes) return unexpected(kMalformed);
  return std::move(probes).value();
}

// Appends to out without clearing it, which lets the recursion add nested groups at their place in
// the order. The pointers refer into frame and are valid only while it lives unchanged. Items of
// other kinds are skipped.
void collect_frame_text_items(const Frame& frame, std::vector<const TextItem*>& out) {
  for (const auto& item : frame.items) {
    if (item.kind == FrameItem::Kind::Group) {
      collect_frame_text_items(item.group, out);
    } else if (item.kind == FrameItem::Kind::Text) {
      out.push_back(&item.text);
    }
  }
}

std::vector<const TextItem*> collect_frame_text_items(const Frame& frame) {
  std::vector<const TextItem*> out;
  collect_frame_text_items(frame, out);
  return out;
}

EngineStatus engine_status(TypesettingWorld& world) { return world.engine().status(); }

void warm_typesetting_engine(TypesettingWorld& world) { world.engine().warm_up_in_background(); }

std::size_t engine_pool_size() {
  constexpr std::size_t kMostHelpers = 4;
  std::size_t n = std::min<std::size_t>(kMostHelpers, platform::usable_processor_count());
  // Each helper may grow to the size at which it is replaced.
  const std::uint64_t per_helper = std::max<std::uint64_t>(engine_config().recycle_above_bytes, 1);
  if (const std::optional<std::uint64_t> free = platform::available_memory_bytes()) {
    // With 8 processors, 1 GiB available and a limit of 320 MiB, n starts at 4 and the division
    // gives 3, so the pool gets 3 helpers. With 200 MiB the division gives 0 and the return below
    // raises it to 1. When the available memory is unknown, the processor count and the cap decide
    // alone.
    n = std::min<std::size_t>(n, static_cast<std::size_t>(*free / per_helper));
  }
  return std::max<std::size_t>(n, 1);
}

EnginePool::EnginePool(TypesettingWorld& world, std::size_t size) {
  // The world's own helper is added whatever the size, so a size of 0 still gives a pool of one; a
  // size of 3 adds two new hosts.
  helpers_.push_back(world.engine_shared());
  for (std::size_t i = 1; i < size; ++i) helpers_.push_back(std::make_shared<EngineHost>());
}

}  // namespace quorvane
