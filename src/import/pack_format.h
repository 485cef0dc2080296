#pragma once
// The data pack as this build writes it (see docs/formats/data-pack.md): a
// zip archive of stored members dated 1980-01-01 00:00, in a fixed order,
// with the manifest first, pretty JSON lists, images under "assets/" and
// PDFs under "pdfs/".
//
// A pack is not built in memory: the builders answer the small JSON members
// made, the lists that grow with the book as streams made while they are
// written, and refer to each image and PDF by its row, whose bytes are
// read only when the archive writer asks for them (zip_pack_entries). The
// limits below are the reader's; the writer refuses a pack that would
// break one of them, so every pack written here can be read back.
//
// The callers hold the database lock; nothing here keeps state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "import/errors.h"
#include "json/to_json.h"
#include "model/catalog.h"
#include "model/doctype.h"
#include "model/pack.h"
#include "model/profile.h"
#include "model/setup_records.h"
#include "model/signer.h"
#include "platform/files.h"

namespace quorvane {

namespace pack {
inline constexpr std::string_view kProduct = "com.corvellanstudio.quorvane";
inline constexpr std::uint32_t kFormat = 1;
inline constexpr std::string_view kAppVersion = "1.0.0";
inline constexpr std::string_view kKindPack = "pack";
inline constexpr std::string_view kKindSetup = "setup";

// The reader's caps, set for a whole book: a profile of 200,000 documents
// with their PDFs (twenty years of a busy small business) has about 200,000
// entries, some 2 GB of documents.json (each document carries its layout)
// and several GB of PDFs. Archives past 65,535 entries or 4 GiB carry ZIP64
// records. documents.json, the one list that grows with the book, is read
// as a stream, record by record, so its cap bounds time and disk, not
// memory; every other member (the other lists, an image, a PDF) is held
// whole while it is read or stored, so its cap is that of one file. A
// deflated member that is held whole may declare at most `inflation_ratio`
// times its compressed size, which real images, PDFs and short lists stay
// far below and a zip bomb passes; members up to `ratio_floor` bytes are
// too small to matter. The lists read in pieces (is_list_read_in_pieces)
// are not held to that ratio: a book of near-identical recurring invoices
// deflates its documents.json about as far, and what one of them costs is
// bounded by the total cap (in time) and by `record_bytes`, the most one of
// its records may take (in memory).
struct PackLimits {
  std::uint64_t entries = 262'144;
  std::uint64_t list_bytes = 8'589'934'592;     // documents.json
  std::uint64_t file_bytes = 268'435'456;       // any other member
  std::uint64_t total_bytes = 68'719'476'736;   // all recognised members
  std::uint64_t inflation_ratio = 200;
  std::uint64_t ratio_floor = 1'048'576;
  std::uint64_t record_bytes = 67'108'864;      // one record's text in a list read in pieces
};
inline constexpr PackLimits kLimits{};

inline constexpr std::string_view kManifest = "manifest.json";
inline constexpr std::string_view kProfiles = "profiles.json";
inline constexpr std::string_view kTypes = "types.json";
inline constexpr std::string_view kCatalog = "catalog.json";
inline constexpr std::string_view kDefaults = "defaults.json";
inline constexpr std::string_view kMarks = "marks.json";
inline constexpr std::string_view kSigners = "signers.json";
inline constexpr std::string_view kParties = "parties.json";
inline constexpr std::string_view kDocuments = "documents.json";
inline constexpr std::string_view kPayments = "payments.json";
inline constexpr std::string_view kDocumentParties = "document_parties.json";
inline constexpr std::string_view kDocumentRecurring = "document_recurring.json";
inline constexpr std::string_view kDocumentVoidReasons = "document_void_reasons.json";
inline constexpr std::string_view kDocumentTotals = "document_totals.json";
inline constexpr std::string_view kRecurringLog = "recurring_log.json";
inline constexpr std::string_view kCheckCodes = "check_codes.json";
inline constexpr std::string_view kRecordTimes = "record_times.json";
inline constexpr std::string_view kDeletions = "deletions.json";
inline constexpr std::string_view kAssetsPrefix = "assets/";
inline constexpr std::string_view kPdfsPrefix = "pdfs/";
// How every PDF member begins.
inline constexpr std::string_view kPdfMagic = "%PDF-";
// Whether `head` (a PDF's first bytes, or all of them) begins as a PDF.
bool begins_as_pdf(std::span<const std::uint8_t> head);

// The cap messages, without "refused: ".
std::string entries_cap_message(std::uint64_t entries, const PackLimits& limits = kLimits);
std::string member_cap_message(std::string_view name, std::uint64_t cap);
std::string total_cap_message(const PackLimits& limits = kLimits);
std::string ratio_cap_message(std::string_view name, const PackLimits& limits = kLimits);
std::string record_cap_message(std::string_view name, const PackLimits& limits = kLimits);
// Whether `name` is one of the JSON members (the manifest and the lists).
bool is_json_member_name(std::string_view name);
// Whether `name` is a list the pack may hold a record a document of, which
// the reader takes in pieces, a record at a time: documents.json,
// payments.json and the four document link lists.
bool is_list_read_in_pieces(std::string_view name);
// Whether a deflated member held whole declares more than the inflation
// ratio allows: more than `inflation_ratio` times its compressed size, once
// it is over `ratio_floor` bytes.
bool inflates_over_ratio(std::uint64_t size, std::uint64_t compressed, const PackLimits& limits = kLimits);
// The cap of a recognised member: documents.json's, or any other's.
std::uint64_t member_cap(std::string_view name, const PackLimits& limits = kLimits);

// A name that could reach outside a folder if anyone ever made a path of
// it: a leading "/" or "\", a drive letter and ":", or a ".." component
// ("/" and "\" both separate).
bool is_unsafe_entry_name(std::string_view name);
}  // namespace pack

// Told how far a long export or import has got: `done` of `total` (bytes
// written, or documents stored), from the working thread, often; the caller
// decides how often to pass it on.
using PackProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// An image or PDF member's bytes, by reference: read from its row when the
// archive writer asks. The row is the asset's, or the document's, by rowid,
// so that a reference costs a few bytes whatever the ids; the caller holds
// the database lock from the build to the write, so the rowids stay.
struct PackBlobRef {
  enum class Source : std::uint8_t { Asset, Pdf };
  Source source = Source::Asset;
  std::int64_t row = 0;  // the rowid of the asset, or of the document
};

// A member made as the archive writer reads it, so that a list of any
// length costs one record's memory: open() starts it afresh (the writer may
// open it more than once), next() appends the following piece to `out` and
// answers false once everything was given. The bytes must be exactly
// those its builder counted into the member's size.
class PackStream {
 public:
  virtual ~PackStream() = default;
  [[nodiscard]] virtual ExportResultOf<void> open() = 0;
  [[nodiscard]] virtual ExportResultOf<bool> next(std::string& out) = 0;
  // Drops what open() took.
  virtual void close() = 0;
};

// The length of a pretty list member counted record by record, in any
// order: "[", each record at depth 1 after a newline (and a comma from the
// second on), then a newline and "]", or "[]" for none.
class PackListSize {
 public:
  // One more record whose own text (at depth 1) is `bytes` long.
  void add(std::uint64_t bytes) {
    records_ += 1;
    text_ += bytes;
  }
  std::uint64_t records() const { return records_; }
  std::uint64_t total() const {
    if (records_ == 0) return 2;
    // "[" and "\n]", "\n  " before each record, a comma between two.
    return 3 + text_ + 3 * records_ + (records_ - 1);
  }

 private:
  std::uint64_t records_ = 0;
  std::uint64_t text_ = 0;
};

// A pretty list member made record by record as the archive writer reads
// it, in the layout PackListSize counts: the brackets, line ends and commas
// are put here, each record's own text by the list (append_record), so the
// list's text is never whole in memory.
class PackListStreamBase : public PackStream {
 public:
  ExportResultOf<void> open() final {
    close();
    started_ = false;
    written_ = 0;
    return restart();
  }

  ExportResultOf<bool> next(std::string& out) final {
    if (!started_) {
      started_ = true;
      out.push_back('[');
      return true;
    }
    const std::size_t mark = out.size();
    out.append(written_ == 0 ? "\n  " : ",\n  ");
    QV_ASSIGN_OR_RETURN(const bool more, append_record(out));
    if (!more) {
      out.resize(mark);
      out.append(written_ == 0 ? "]" : "\n]");
      return false;
    }
    ++written_;
    return true;
  }

 protected:
  // Starts the records afresh.
  virtual ExportResultOf<void> restart() = 0;
  // Appends the next record's text at depth 1, or answers false when there
  // is none left.
  virtual ExportResultOf<bool> append_record(std::string& out) = 0;

 private:
  bool started_ = false;
  std::uint64_t written_ = 0;
};

// A list member made record by record from records gathered beforehand: the
// bytes are exactly write_pack_list_pretty_json's.
template <class T>
class PackListStream final : public PackListStreamBase {
 public:
  explicit PackListStream(std::vector<T> records) : records_(std::move(records)) {}

  void close() override {}

  // The member's length, each record made once to count it.
  std::uint64_t size() const {
    PackListSize n;
    for (const T& record : records_) n.add(json::to_pretty_json(record, 1).size());
    return n.total();
  }

 private:
  ExportResultOf<void> restart() override {
    next_ = 0;
    return {};
  }
  ExportResultOf<bool> append_record(std::string& out) override {
    if (next_ == records_.size()) return false;
    out.append(json::to_pretty_json(records_[next_++], 1));
    return true;
  }

  std::vector<T> records_;
  std::size_t next_ = 0;
};

// One member of the pack to write: a JSON member made here, one made as it
// is written, or a blob read when written. `size` is the member's length
// in each case.
struct PackMember {
  std::string name;
  std::string bytes;
  std::optional<PackBlobRef> blob;
  std::shared_ptr<PackStream> stream;
  std::uint64_t size = 0;
};

// An image of the pack: its asset id, MIME type, stored size and rowid.
struct PackAsset {
  std::string id;
  std::string mime;
  std::uint64_t size = 0;
  std::int64_t row = 0;
};

// The setup of the exported profiles, as collect_setup_tables gathers it.
struct SetupTables {
  std::vector<Profile> profiles;
  std::vector<PackDocType> types;  // each with its built-in kind
  std::vector<CatalogLine> catalog;
  std::vector<Defaults> defaults;
  std::vector<PackAsset> assets;  // sorted by id, each id once
  std::vector<MarkRef> marks;
  std::vector<Signer> signers;
  // When each profile, type, catalogue line and signer above was made and
  // last edited.
  std::vector<RecordTime> times;
};

// "assets/{id}.jpg" for exactly "image/jpeg", else "assets/{id}.png".
std::string pack_asset_member_name(const PackAsset& asset);

// Members 1 to 8: the manifest, the five setup lists, "signers.json" when
// there are signers, and one image member per asset in list order.
std::vector<PackMember> pack_setup_entries(const SetupTables& tables, const Manifest& manifest);

// A list member written record by record (PackListStream) from `records`.
template <class T>
PackMember pack_list_stream_member(std::string_view name, std::vector<T> records) {
  auto stream = std::make_shared<PackListStream<T>>(std::move(records));
  PackMember m;
  m.name = std::string(name);
  m.size = stream->size();
  m.stream = std::move(stream);
  return m;
}

// The single-member encoders.
PackMember pack_json_member(std::string_view name, std::string json);
PackMember pack_signers_entry(std::span<const Signer> signers);
PackMember pack_check_codes_entry(const std::vector<CheckCodeSecret>& list);
PackMember pack_record_times_entry(const std::vector<RecordTime>& list);
PackMember pack_deletions_entry(const std::vector<Deletion>& list);

// Refuses, before anything is written, a member list the reader would
// refuse: a repeated name (the writer's duplicate-name text), or more
// entries, a member or the whole over its cap (Unrestorable, saying what the
// user can do: export fewer of the `profiles` at a time, or back up the data
// folder).
ExportResultOf<void> check_pack_members(std::span<const PackMember> members, std::size_t profiles);

// What an Unrestorable refusal of a pack of `profiles` profiles tells the
// user to do.
std::string unrestorable_advice(std::size_t profiles);

// Writes the archive of `members` into `out` from offset 0, member by
// member in list order (zip::write_archive: each stored and dated
// 1980-01-01 00:00); a blob is read from `db` when its turn comes and
// dropped once written. On failure `out` holds an unfinished archive that
// the caller discards. `progress` hears the bytes of members written so
// far, of all of them.
ExportResultOf<void> zip_pack_entries(Connection& db, std::span<const PackMember> members,
                                      platform::FileWriter& out, const PackProgress& progress = {});

// The bytes of a referenced blob, and its size without reading it. NotFound
// when its row (or its PDF) is gone.
DbResult<std::vector<std::uint8_t>> read_pack_blob(Connection& db, const PackBlobRef& ref);

}  // namespace quorvane
