#pragma once
// Pack reading: read_pack turns a pack file into PackContents or refuses it
// with an ImportError, guarding the rest of the program against hostile or
// damaged files.
//
// The file is read as an archive from its place on disk, one member at a
// time, never whole: only regular files are opened (without blocking, so a
// FIFO answers at once), every entry name is tested before any member is
// read, two entries with one name (or two images or PDFs with one key) are
// refused, and the caps (pack::PackLimits) are decided from the sizes the
// central directory declares before anything is inflated, with a bound on
// how far a deflated member may inflate; members with other names are never
// decompressed. Only stored and deflated members are read, and only regular
// entries among the recognised ones (a symbolic link entry is refused). A
// member is read no further than its declared size plus one byte, and
// refused as holding more should that byte come, so a directory that lies
// costs one byte more than it declared. Image members are not read here:
// their entries are kept and read (and checked against the declared size)
// when the import uses them. Each PDF's first bytes must be "%PDF-", and
// every PDF is read whole once, on two threads of their own beside the
// reading of the lists, for what the checks need of it (pdf_facts.h); the import
// reads it again as it stores it. documents.json is checked whole as it is inflated,
// in pieces, each document decoded as its text is complete (on threads
// of their own, the briefs kept in the list's order: pack_briefs.h),
// and only a brief of each document is kept; the import inflates it again.
// payments.json is read the same way and nothing of it is kept but the
// digests of its pieces: its users read it again, a payment at a time
// (for_each_pack_payment). The four link members too are read in pieces.
// What is kept for each document is packed (pack_index.h): a book of many
// documents costs tens of bytes a document besides the archive's own
// directory (zip/reader.h, as many again), and no member is held whole but
// the short lists and one image or PDF at a time.
//
// read_pack only reads, and joins every thread it starts before it
// answers. Any thread; the contents are used by one thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/errors.h"
#include "import/pack_format.h"
#include "import/pack_index.h"
#include "import/pdf_facts.h"
#include "json/each.h"
#include "model/catalog.h"
#include "model/doctype.h"
#include "model/document.h"
#include "model/import_entry.h"
#include "model/pack.h"
#include "model/party.h"
#include "model/payment.h"
#include "model/profile.h"
#include "model/setup_records.h"
#include "model/signer.h"
#include "money/line.h"
#include "platform/files.h"
#include "util/sha256.h"

namespace quorvane {

class PackArchive;
namespace zip {
class Member;
}

// An image or PDF member as the read found it.
struct PackEntry {
  std::uint64_t index = 0;  // in the archive's directory
  std::string name;         // the full entry name
  std::uint64_t size = 0;   // the decompressed size the directory declares
};

// What the checks and the inspection use of a pack's document, kept for
// each one; the whole document is decoded again from its text in
// documents.json when it is used (for_each_pack_document), so a pack of many
// documents never holds them all decoded.
struct PackDocumentBrief {
  std::string id;
  std::string profile_id;
  std::string doc_type_id;
  Status status = Status::draft;
  std::optional<std::string> number_text;
  // The first four characters of its issue date, all numbering reads of it
  // (the year, and the prefix's year tokens).
  std::string issue_year_text;
  bool duplicate_flag = false;
  std::optional<std::string> original_doc_id;
  // The gross of its lines with prices before tax and with tax included;
  // none where the lines do not compute.
  std::optional<std::int64_t> lines_gross;
  std::optional<std::int64_t> lines_gross_inclusive;
  // Whether a line's amounts pass the amount bound (kMaxAmountMinor) or
  // overflow, with prices before tax and with tax included: such a
  // document is refused.
  bool lines_over_bound = false;
  bool lines_over_bound_inclusive = false;
  // When the user last saved it as a draft (a pack made before the time
  // travelled has none).
  std::optional<std::int64_t> edited_at;
  // Where the document's own text stands in documents.json: it is decoded
  // again from there alone.
  json::ElementText text;
  bool operator==(const PackDocumentBrief&) const = default;
};

// Whether a line of `lines` computes to an amount beyond the amount bound
// or overflows; a line that fails to compute for another reason does not
// count.
bool lines_over_amount_bound(const std::vector<Line>& lines, PricesIncludeTax inclusive);

// The pack's documents, each held to its brief, packed (pack_index.h): the
// strings of a brief, but for its id, are mostly the same few profile and
// type ids, each held once.
class PackDocuments {
 public:
  void add(const PackDocumentBrief& brief);
  std::size_t size() const { return records_->size(); }
  bool empty() const { return records_->empty(); }
  PackDocumentBrief operator[](std::size_t i) const;
  RecordKey id(std::size_t i) const { return records_->key(i); }
  // The position of the last document with `id` (index() first).
  std::optional<std::size_t> find(std::string_view id) const { return records_->find(id); }
  void index() { records_->index(); }
  bool indexed() const { return records_->indexed(); }
  void clear();
  void shrink_to_fit() { records_->shrink_to_fit(); }
  // The records, keyed by document id, for the link members to refer to
  // (PackedRecords::add_referring); a copy of these documents that is then
  // changed leaves them as they are.
  std::shared_ptr<const PackedRecords> records() const { return records_; }

 private:
  std::uint32_t name_at(const std::string& name);
  PackedRecords& own_records();

  std::shared_ptr<PackedRecords> records_ = std::make_shared<PackedRecords>();
  std::vector<std::string> names_;  // profile and type ids
  std::map<std::string, std::uint32_t, std::less<>> name_at_;
};

// The claims of a classifier of these documents (ImportDocumentClassifier):
// each document's profile and number text, read again from its brief.
inline ImportDocumentClassifier::ClaimOf pack_claim_of(const PackDocuments& documents) {
  return [&documents](std::uint32_t at) {
    PackDocumentBrief brief = documents[at];
    return std::pair(std::move(brief.profile_id), std::move(brief.number_text));
  };
}

// The image or PDF members of a pack by key (the name less its folder and,
// for a PDF, its ".pdf"), in key order: four bytes a member, since the
// archive's reader holds the names anyway. Iterating gives (key, entry) pairs.
class PackMembers {
 public:
  using value_type = std::pair<std::string, PackEntry>;
  class iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = PackMembers::value_type;
    iterator() = default;
    iterator(const PackMembers* members, std::size_t at) : members_(members), at_(at) {}
    value_type operator*() const { return members_->pair_at(at_); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const iterator&) const = default;

   private:
    const PackMembers* members_ = nullptr;
    std::size_t at_ = 0;
  };

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, sorted_.size()); }
  std::size_t size() const { return sorted_.size(); }
  bool empty() const { return sorted_.empty(); }
  std::optional<PackEntry> find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key).has_value(); }
  // The member of `key`, which must be there.
  PackEntry at(std::string_view key) const;

 private:
  friend class PackMembersBuilder;
  value_type pair_at(std::size_t at) const;
  std::string_view key_view(std::uint32_t index) const;
  PackEntry entry_of(std::uint32_t index) const;

  const PackArchive* archive_ = nullptr;
  bool pdfs_ = false;
  std::vector<std::uint32_t> sorted_;  // archive indexes, by key
};

// When each record of "record_times.json" was made and last edited, by its
// kind and id.
class PackRecordTimes {
 public:
  // False when the record is named already.
  bool add(RecordTime time);
  // The record's times; none when the member does not name it.
  const RecordTime* find(std::string_view kind, std::string_view id) const;

 private:
  static std::string key_of(std::string_view kind, std::string_view id);
  std::map<std::string, RecordTime, std::less<>> by_key_;
};

struct PackContents {
  Manifest manifest;
  std::vector<Profile> profiles;
  std::vector<PackDocType> types;
  std::vector<CatalogLine> catalog;
  std::vector<Defaults> defaults;
  std::vector<MarkRef> marks;
  std::vector<Signer> signers;
  std::vector<Party> parties;
  PackDocuments documents;  // in documents.json's order
  // documents.json as the read found it: read in pieces, never held whole,
  // and read again from the archive when the documents are used, each
  // document then held to its brief; only a member that did not read in
  // pieces (and still read whole) is kept as text.
  std::optional<PackEntry> documents_member;
  std::vector<std::uint8_t> documents_json;
  // payments.json as the read found it, the same way; nothing of a
  // payment is kept. The digests of its bytes, one for each piece of
  // kPackListPiece bytes, tell a later reading piece by piece whether it
  // finds what this one did.
  std::optional<PackEntry> payments_member;
  std::vector<std::uint8_t> payments_json;
  std::vector<Sha256Digest> payments_digests;
  // The four link members, each record by its document id, in the
  // member's order: the party id, the recurring source id, the void reason
  // as text, and the totals packed (unpack_totals).
  PackedRecords document_parties;
  PackedRecords document_recurring;
  PackedRecords document_void_reasons;
  PackedRecords document_totals;
  std::vector<RecurringLogEntry> recurring_log;
  std::vector<CheckCodeSecret> check_codes;  // empty unless the kind is exactly "pack"
  // None in a pack made before the records' times travelled: its records
  // then count as edited when it was made.
  std::optional<PackRecordTimes> times;
  // What the other copy deleted, of a kind it knows, each record once;
  // none in a pack made before deletions travelled, which removes nothing.
  std::optional<std::vector<Deletion>> deletions;
  // Key to the member that carries it.
  PackMembers assets;
  PackMembers pdfs;
  // What the read found of each PDF member, read whole once on threads
  // of their own while the lists were read (pdf_facts.h).
  PackPdfFactsList pdf_facts;
  // The open archive the entries above are read from again.
  std::shared_ptr<PackArchive> archive;
};

// The file a read of a pack found: its size when opened and the SHA-256 of
// its central directory. A member's bytes cannot change without its CRC-32
// and sizes in the directory changing too, so two reads whose marks agree
// read one archive.
struct PackFileMark {
  std::uint64_t size = 0;
  Sha256Digest directory{};
};
PackFileMark pack_file_mark(const PackContents& contents);

// Reads the pack file at `path` through `files`. The file's name is not
// looked at. Io "not a regular file" for a folder, FIFO, device or socket.
// `progress` hears how many bytes of documents.json, the bulk of a pack's
// reading, have been read.
ImportResult<PackContents> read_pack(platform::Files& files, const std::filesystem::path& path,
                                     const pack::PackLimits& limits = pack::kLimits,
                                     const PackProgress& progress = {});

// The same over a file already open (the fuzz target hands in bytes).
ImportResult<PackContents> read_pack_file(std::unique_ptr<platform::FileReader> file,
                                          const pack::PackLimits& limits = pack::kLimits,
                                          const PackProgress& progress = {});

// Hands each document of the pack to `each` (which may keep it), in
// documents.json's order, decoding one at a time from its own text as the
// member is inflated again; stops at the first failure of `each` and
// answers it. A member that no longer holds what the read found (the file
// changed on disk since) is refused, after `each` has seen the documents
// that still matched: the caller's transaction takes them back.
ImportResult<void> for_each_pack_document(const PackContents& contents,
                                          const std::function<ImportResult<void>(PackDocument&&)>& each);

// How much of a list member is inflated at a time, and the length of the
// pieces whose digests the read keeps of payments.json.
inline constexpr std::size_t kPackListPiece = 256 * 1024;

// Hands each payment of the pack to `each`, in payments.json's order,
// decoding one at a time as the member is inflated again; stops at the
// first failure of `each` and answers it. A member that no longer holds
// what the read found (the file changed on disk since) is refused: each
// piece is compared with the read's digest of it before any payment in it
// is handed on, so `each` sees only payments that still matched, and the
// caller's transaction takes back what it wrote.
ImportResult<void> for_each_pack_payment(const PackContents& contents,
                                         const std::function<ImportResult<void>(Payment&&)>& each);

// The bytes of an image or PDF member, read from the archive within the
// member cap; a member whose bytes are not the size its directory entry
// declares is refused.
ImportResult<std::vector<std::uint8_t>> read_pack_member(const PackContents& contents, const PackEntry& entry);
// The same into `bytes`, whose room is used again: a reader of many
// members one after the other (the check of a book's PDFs) makes its
// buffer once.
ImportResult<void> read_pack_member_into(const PackContents& contents, const PackEntry& entry,
                                         std::vector<std::uint8_t>& bytes);
// The same from the archive itself, which a reading of many members on
// another thread shares with the reading of the lists.
ImportResult<void> read_archive_member_into(PackArchive& archive, const PackEntry& entry,
                                            std::vector<std::uint8_t>& bytes);

// The same member read a piece at a time, so that it is never held whole:
// read() gives up to out.size() more bytes, 0 at its end, where a member
// that held less than its directory declares is refused (and one that
// holds more as soon as the byte past its size comes). The contents must
// outlive it.
class PackMemberReader {
 public:
  PackMemberReader(PackMemberReader&&) noexcept;
  PackMemberReader& operator=(PackMemberReader&&) = delete;
  ~PackMemberReader();
  [[nodiscard]] ImportResult<std::size_t> read(std::span<std::uint8_t> out);

 private:
  friend ImportResult<PackMemberReader> open_pack_member(const PackContents& contents, const PackEntry& entry);
  friend ImportResult<void> read_archive_member_into(PackArchive& archive, const PackEntry& entry,
                                                     std::vector<std::uint8_t>& bytes);
  PackMemberReader(std::unique_ptr<zip::Member> member, PackEntry entry);
  std::unique_ptr<zip::Member> member_;
  PackEntry entry_;
  std::uint64_t got_ = 0;
};

ImportResult<PackMemberReader> open_pack_member(const PackContents& contents, const PackEntry& entry);

}  // namespace quorvane
