#include "import/pack_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <string_view>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "db/deletions.h"
#include "import/pack_briefs.h"
#include "import/pack_checks.h"
#include "import/pack_format.h"
#include "json/each.h"
#include "model/doctype_json.h"
#include "money/line.h"
#include "zip/reader.h"

namespace quorvane {

// The archive: our own reader over the open file, which keeps of each
// entry only what reading it needs.
class PackArchive {
 public:
  PackArchive(std::unique_ptr<zip::Reader> reader, const pack::PackLimits& limits)
      : reader_(std::move(reader)), limits_(limits) {}

  zip::Reader& reader() const { return *reader_; }
  const pack::PackLimits& limits() const { return limits_; }
  // Hears how much of documents.json the first read has inflated.
  void set_progress(PackProgress progress) { progress_ = std::move(progress); }
  const PackProgress& progress() const { return progress_; }

 private:
  std::unique_ptr<zip::Reader> reader_;
  pack::PackLimits limits_;
  PackProgress progress_;
};

namespace {

// An entry as the central directory describes it.
struct DirectoryEntry {
  std::uint64_t size = 0;        // the decompressed size the directory declares
  std::uint64_t compressed = 0;  // and the compressed size
  bool deflated = false;
  bool regular = true;           // false for a symbolic link, device or folder entry
};

// Tests that an entry may be read at all: stored or deflated, not
// encrypted. Nothing of its data is read.
ImportResult<DirectoryEntry> check_entry(PackArchive& archive, std::uint64_t index) {
  const zip::Entry st = archive.reader().entry(index);
  if (st.encrypted()) {
    return unexpected(ImportError::zip("unsupported Zip archive: " + std::string(st.name) + " is encrypted"));
  }
  if (st.method != zip::kStored && st.method != zip::kDeflated) {
    return unexpected(ImportError::zip("compression method not supported: method " + std::to_string(st.method) +
                                       " of " + std::string(st.name)));
  }
  DirectoryEntry e;
  e.size = st.size;
  e.compressed = st.compressed;
  e.deflated = st.method == zip::kDeflated;
  if (st.made_by == zip::kMadeByUnix) {
    // The file type stands in the upper half as Unix mode bits; 0 means none
    // was recorded.
    const std::uint32_t type = (st.external >> 16) & 0170000;
    e.regular = type == 0 || type == 0100000;
  }
  return e;
}

// An entry's name as the reader decodes it.
std::string_view entry_name(const PackArchive& archive, std::uint64_t index) { return archive.reader().name(index); }

// A name as the pack means it: a repacking tool (bsdtar) writes
// "./manifest.json" for the same member.
std::string_view normalised(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  return name;
}

// The key of an image member ("assets/{key}.{extension}") or a PDF member
// ("pdfs/{key}.pdf"), within its name.
std::string_view member_key(std::string_view name, bool pdf) {
  if (pdf) {
    std::string_view key = name.substr(pack::kPdfsPrefix.size());
    if (key.size() >= 4 && key.ends_with(".pdf")) key.remove_suffix(4);
    return key;
  }
  std::string_view rest = name.substr(pack::kAssetsPrefix.size());
  const auto dot = rest.rfind('.');
  return dot == std::string_view::npos ? rest : rest.substr(0, dot);
}

// Of `items` (archive indexes, in directory order) sorted by `key`, the
// first in directory order whose key an earlier one has, with that earlier
// one: where a reading in order that kept every key would first meet a
// key twice.
template <class Key>
std::optional<std::pair<std::uint32_t, std::uint32_t>> first_repeat(const std::vector<std::uint32_t>& sorted,
                                                                    Key&& key) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> first;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (key(sorted[i]) != key(sorted[i - 1])) continue;
    // The group's second in directory order, its first being the one before.
    if (i >= 2 && key(sorted[i - 2]) == key(sorted[i])) continue;
    if (!first || sorted[i] < first->second) first = std::pair(sorted[i - 1], sorted[i]);
  }
  return first;
}

template <class T>
ImportResult<T> from_zip(zip::ZipResult<T> r) {
  if (!r) return unexpected(ImportError::archive(r.error()));
  return std::move(r).value();
}

ImportResult<zip::Member> open_member(PackArchive& archive, std::uint64_t index) {
  return from_zip(archive.reader().open_member(index));
}

// Inflates up to `n` more bytes of an open member into `at`: how many, 0 at
// its end. A decompression or checksum failure is Io.
ImportResult<std::size_t> read_member(PackArchive&, zip::Member& file, std::uint8_t* at, std::uint64_t n) {
  return from_zip(file.read(std::span<std::uint8_t>(at, static_cast<std::size_t>(n))));
}

// A list member that reads otherwise than the first reading found it: the
// file changed on disk since.
ImportError changed_while_read(std::string_view name) {
  return ImportError::refused(quote_for_message(name) + " changed while the pack was read");
}

ImportError holds_more(std::string_view name) {
  return ImportError::refused(quote_for_message(name) + " holds more than its directory declares");
}

// Reads one member: its decompressed bytes, at most its declared size (which
// the directory checks held to its cap) plus one byte, so that a member that
// inflates further than it declared is refused having cost one byte more. A
// decompression or checksum failure is Io; more than what is left of the
// budget is refused.
ImportResult<std::vector<std::uint8_t>> read_pack_entry_capped(PackArchive& archive, std::uint64_t index,
                                                               std::string_view name, std::uint64_t& budget,
                                                               std::uint64_t declared) {
  QV_ASSIGN_OR_RETURN(zip::Member file, open_member(archive, index));
  const std::uint64_t limit = std::min(declared, pack::member_cap(name, archive.limits())) + 1;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(limit));
  std::size_t got = 0;
  while (got < bytes.size()) {
    QV_ASSIGN_OR_RETURN(const std::size_t n, read_member(archive, file, bytes.data() + got, bytes.size() - got));
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  if (bytes.size() > declared) return unexpected(holds_more(name));
  if (bytes.size() > budget) return unexpected(ImportError::refused(pack::total_cap_message(archive.limits())));
  budget -= bytes.size();
  return bytes;
}

// The first `n` decompressed bytes of an entry (fewer when it is shorter).
ImportResult<std::vector<std::uint8_t>> read_pack_entry_head(PackArchive& archive, std::uint64_t index, std::size_t n) {
  QV_ASSIGN_OR_RETURN(zip::Member file, open_member(archive, index));
  std::vector<std::uint8_t> bytes(n);
  std::size_t got = 0;
  while (got < n) {
    QV_ASSIGN_OR_RETURN(const std::size_t r, read_member(archive, file, bytes.data() + got, n - got));
    if (r == 0) break;
    got += r;
  }
  bytes.resize(got);
  return bytes;
}

template <class T>
ImportResult<T> parsed(json::JsonResult<T> r) {
  if (!r) return unexpected(ImportError::json(r.error()));
  return std::move(r).value();
}

constexpr std::size_t kListPiece = kPackListPiece;

// The digests of a member's bytes as they are inflated, one for each
// kListPiece of them, the last one as long as what is left.
class PieceDigests {
 public:
  explicit PieceDigests(std::vector<Sha256Digest>& out) : out_(out) {}
  void update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kListPiece - in_piece_);
      piece_.update(bytes.first(take));
      in_piece_ += take;
      bytes = bytes.subspan(take);
      if (in_piece_ == kListPiece) finish();
    }
  }
  // Closes the last, shorter piece.
  void finish() {
    if (in_piece_ == 0) return;
    out_.push_back(piece_.finish());
    piece_ = Sha256();
    in_piece_ = 0;
  }

 private:
  std::vector<Sha256Digest>& out_;
  Sha256 piece_;
  std::size_t in_piece_ = 0;
};

// Inflates a member in pieces of kListPiece, handing each to `piece`
// (bool(span): false stops the inflating); answers the bytes inflated, at
// most `declared` plus one (the caller refuses that).
template <class F>
ImportResult<std::uint64_t> inflate_in_pieces(PackArchive& archive, std::uint64_t index, std::uint64_t declared,
                                              F&& piece) {
  QV_ASSIGN_OR_RETURN(zip::Member file, open_member(archive, index));
  const std::uint64_t limit = declared + 1;
  std::vector<std::uint8_t> buffer(kListPiece);
  std::uint64_t got = 0;
  while (got < limit) {
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), limit - got);
    QV_ASSIGN_OR_RETURN(const std::size_t n, read_member(archive, file, buffer.data(), want));
    if (n == 0) break;
    got += n;
    const std::span<const std::uint8_t> bytes(buffer.data(), n);
    if (!piece(bytes)) break;
  }
  return got;
}

// A list member read in pieces as it is inflated, so that it is never held
// whole: each element is decoded as soon as its text is complete and handed
// to `keep` (bool(T&&, ElementText)); `digests`, when given, hears every
// byte inflated. The answer is the whole read's for
// every member: a list that does not read in pieces (a malformed one, say)
// is inflated and read whole again after `restart`, whose answer stands
// (read errors and the caps come before the list's own errors, as they
// always did); its bytes are then answered, none when it read in pieces.
//
// `pieces` reads the text (a JsonListPieces of T, or one that decodes
// elsewhere and answers as that would once settled: DocumentPieces).
template <class T, class Pieces, class Keep, class Restart>
ImportResult<std::optional<std::vector<std::uint8_t>>> read_list_member(PackArchive& archive, const DirectoryEntry& e,
                                                                        std::string_view name, std::uint64_t index,
                                                                        std::uint64_t& budget, Pieces& pieces,
                                                                        Keep& keep, Restart&& restart, bool report,
                                                                        PieceDigests* digests) {
  std::uint64_t inflated = 0;
  ImportResult<std::uint64_t> size = inflate_in_pieces(archive, index, e.size, [&](std::span<const std::uint8_t> b) {
    inflated += b.size();
    if (digests != nullptr) digests->update(b);
    if (report && archive.progress()) archive.progress()(std::min(inflated, e.size), e.size);
    return pieces.feed(b);
  });
  if constexpr (requires { pieces.settle(); }) pieces.settle();
  // A reading in order stops at the first element that fails and never
  // meets a fault of the member further on: the element's fault stands.
  if (!size && !pieces.failed()) return unexpected(std::move(size).error());
  // One record held whole past the record cap would cost memory that no
  // directory declares.
  if (pieces.too_long()) return unexpected(ImportError::refused(pack::record_cap_message(name, archive.limits())));
  // Until the pieces fail the member is inflated to its end (or one byte
  // past its declared size), so its size is known as the whole read knows
  // it.
  if (!pieces.failed()) {
    if (*size > e.size) return unexpected(holds_more(name));
    if (*size > budget) return unexpected(ImportError::refused(pack::total_cap_message(archive.limits())));
    if (pieces.finish()) {
      budget -= *size;
      return std::optional<std::vector<std::uint8_t>>();
    }
  }
  // Read whole, a list is held to the cap of one member held whole; one
  // larger that does not read in pieces is refused without its exact fault.
  if (e.size > archive.limits().file_bytes) {
    return unexpected(ImportError::refused(quote_for_message(name) + " is not a list of documents this build reads"));
  }
  // And, held whole, to the inflation bound of a member held whole.
  if (e.deflated && pack::inflates_over_ratio(e.size, e.compressed, archive.limits())) {
    return unexpected(ImportError::refused(pack::ratio_cap_message(name, archive.limits())));
  }
  QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_pack_entry_capped(archive, index, name, budget, e.size));
  restart();
  bool stopped = false;
  auto read = json::for_each_json_list_element<T>(bytes, keep, stopped);
  if (!read) {
    restart();
    return unexpected(ImportError::json(read.error()));
  }
  return std::optional(std::move(bytes));
}

// A list member read in pieces: where it is, and the total budget it reads
// within.
struct LongMember {
  PackArchive& archive;
  const DirectoryEntry& e;
  std::string_view name;
  std::uint64_t index;
  std::uint64_t& budget;

  // read_list_member from the list's start: `restart` runs first too.
  template <class T, class Keep, class Restart>
  ImportResult<std::optional<std::vector<std::uint8_t>>> read(Keep& keep, Restart&& restart, bool report = false,
                                                              PieceDigests* digests = nullptr) const {
    restart();
    json::JsonListPieces<T, Keep&> pieces(keep, static_cast<std::size_t>(archive.limits().record_bytes));
    return read_list_member<T>(archive, e, name, index, budget, pieces, keep, restart, report, digests);
  }
};

// documents.json's text read in pieces as a JsonListPieces<PackDocument>
// reads it, but each document found is decoded to its brief on the
// BriefDecoding's threads, the briefs handed to `keep` in the list's
// order. Once settled (every document found decoded) it answers as that
// reader would have: failed at the first document that does not decode,
// too long only where every document before decoded.
class DocumentPieces {
 public:
  DocumentPieces(BriefDecoding::Keep keep, std::size_t max_element)
      : keep_(std::move(keep)),
        decoding_(brief_decoding_threads(std::thread::hardware_concurrency())),
        scan_(Found{this}, max_element) {}

  bool feed(std::span<const std::uint8_t> piece) {
    scan_.feed(piece);
    decoding_.collect(false, keep_);
    return !failed();
  }
  void settle() { decoding_.collect(true, keep_); }
  bool finish() {
    const bool whole = scan_.finish();
    settle();
    return whole && !decoding_.failed();
  }
  bool failed() const { return scan_.failed() || decoding_.failed(); }
  bool too_long() const { return scan_.too_long() && !decoding_.failed(); }

 private:
  struct Found {
    DocumentPieces* to;
    bool operator()(std::string_view text, json::ElementText at) const {
      to->decoding_.add(text, at, to->keep_);
      return true;
    }
  };

  BriefDecoding::Keep keep_;
  BriefDecoding decoding_;
  json::JsonListPieces<json::ElementSource, Found> scan_;
};

ImportResult<void> read_documents_member(PackContents& c, const LongMember& m) {
  // A list that does not read in pieces is read whole, one document at a
  // time, for its exact fault.
  auto keep = [&](PackDocument&& d, json::ElementText text) {
    PackDocumentBrief brief = pack_document_brief(d);
    brief.text = text;
    c.documents.add(brief);
    return true;
  };
  const auto restart = [&] { c.documents.clear(); };
  restart();
  DocumentPieces pieces([&](PackDocumentBrief&& brief) { c.documents.add(brief); },
                        static_cast<std::size_t>(m.archive.limits().record_bytes));
  QV_ASSIGN_OR_RETURN(std::optional<std::vector<std::uint8_t>> whole,
                      read_list_member<PackDocument>(m.archive, m.e, m.name, m.index, m.budget, pieces, keep, restart,
                                                     true, nullptr));
  c.documents.shrink_to_fit();
  c.documents.index();
  c.documents_member.reset();
  c.documents_json.clear();
  if (whole) {
    c.documents_json = std::move(*whole);
  } else {
    c.documents_member = PackEntry{m.index, std::string(m.name), m.e.size};
  }
  return {};
}

// Every payment is checked as it is read, and none is kept: its users read
// them again (for_each_pack_payment).
ImportResult<void> read_payments_member(PackContents& c, const LongMember& m) {
  auto keep = [](Payment&&, json::ElementText) { return true; };
  std::vector<Sha256Digest> digests;
  PieceDigests pieces(digests);
  QV_ASSIGN_OR_RETURN(std::optional<std::vector<std::uint8_t>> whole,
                      m.read<Payment>(keep, [] {}, false, &pieces));
  pieces.finish();
  c.payments_member.reset();
  c.payments_json.clear();
  c.payments_digests.clear();
  if (whole) {
    c.payments_json = std::move(*whole);
  } else {
    c.payments_member = PackEntry{m.index, std::string(m.name), m.e.size};
    c.payments_digests = std::move(digests);
  }
  return {};
}

// One of the four link members; false when `m` is none of them.
ImportResult<bool> read_link_member(PackContents& c, const LongMember& m) {
  PackedRecords* links = nullptr;
  // A link to a document already read is held as its position among them,
  // not its id again; one read before documents.json, or naming a document
  // the pack does not carry, keeps its id (which the checks then name).
  const auto add_link = [&](PackedRecords& to, std::string_view document_id, std::string_view fields) {
    if (c.documents.indexed()) {
      if (const std::optional<std::size_t> at = c.documents.find(document_id)) {
        to.add_referring(*at, fields);
        return;
      }
    }
    to.add(document_id, fields);
  };
  const auto restart_links = [&] {
    links->clear();
    links->refer_to(c.documents.records());
  };
  if (m.name == pack::kDocumentParties) {
    links = &c.document_parties;
    links->share_fields();
    auto keep = [&](DocumentParty&& l, json::ElementText) {
      add_link(*links, l.document_id, l.party_id);
      return true;
    };
    QV_TRY(m.read<DocumentParty>(keep, restart_links));
  } else if (m.name == pack::kDocumentRecurring) {
    links = &c.document_recurring;
    links->share_fields();
    auto keep = [&](DocumentRecurring&& l, json::ElementText) {
      add_link(*links, l.document_id, l.source_id);
      return true;
    };
    QV_TRY(m.read<DocumentRecurring>(keep, restart_links));
  } else if (m.name == pack::kDocumentVoidReasons) {
    links = &c.document_void_reasons;
    auto keep = [&](DocumentVoidReason&& l, json::ElementText) {
      add_link(*links, l.document_id, l.reason);
      return true;
    };
    QV_TRY(m.read<DocumentVoidReason>(keep, restart_links));
  } else if (m.name == pack::kDocumentTotals) {
    links = &c.document_totals;
    auto keep = [&](DocumentTotals&& l, json::ElementText) {
      add_link(*links, l.document_id, pack_totals(l.totals));
      return true;
    };
    QV_TRY(m.read<DocumentTotals>(keep, restart_links));
  } else {
    return false;
  }
  links->shrink_to_fit();
  return true;
}

// Reads a list member that the pack may hold one record a document of
// (documents.json, payments.json and the four link members) in pieces;
// false when `name` is none of them.
ImportResult<bool> read_long_member(PackContents& c, PackArchive& archive, const DirectoryEntry& e,
                                    std::string_view name, std::uint64_t index, std::uint64_t& budget) {
  const LongMember member{archive, e, name, index, budget};
  if (name == pack::kDocuments) {
    QV_TRY(read_documents_member(c, member));
    return true;
  }
  if (name == pack::kPayments) {
    QV_TRY(read_payments_member(c, member));
    return true;
  }
  return read_link_member(c, member);
}

// Drops the deletions of kinds this build does not know; a record named
// twice is refused, since either time could be the one meant.
ImportResult<void> check_deletions(std::vector<Deletion>& list) {
  std::erase_if(list, [](const Deletion& d) { return !deleted_kind_of(d.kind); });
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const Deletion& d : list) {
    if (!seen.emplace(d.kind, d.id).second) {
      return unexpected(
          import_refusal(PackCheckId::id_twice, {{"member", pack::kDeletions}, {"kind", d.kind}, {"id", d.id}}));
    }
  }
  return {};
}

// Reads one of the short JSON members into its list; false when `name` is
// none of them.
ImportResult<bool> read_json_member(PackContents& c, std::string_view name, std::span<const std::uint8_t> b,
                                    bool& have_manifest) {
  if (name == pack::kManifest) {
    QV_ASSIGN_OR_RETURN(c.manifest, parsed(read_manifest_from_json_bytes(b)));
    have_manifest = true;
  } else if (name == pack::kProfiles) {
    QV_ASSIGN_OR_RETURN(c.profiles, parsed(read_profile_list_from_json_bytes(b)));
  } else if (name == pack::kTypes) {
    QV_ASSIGN_OR_RETURN(c.types, parsed(read_pack_list_from_json_bytes<PackDocType>(b)));
  } else if (name == pack::kCatalog) {
    QV_ASSIGN_OR_RETURN(c.catalog, parsed(read_catalog_line_list_from_json_bytes(b)));
  } else if (name == pack::kDefaults) {
    QV_ASSIGN_OR_RETURN(c.defaults, parsed(read_defaults_list_from_json_bytes(b)));
  } else if (name == pack::kMarks) {
    QV_ASSIGN_OR_RETURN(c.marks, parsed(read_mark_ref_list_from_json_bytes(b)));
  } else if (name == pack::kSigners) {
    QV_ASSIGN_OR_RETURN(c.signers, parsed(read_signer_list_from_json_bytes(b)));
  } else if (name == pack::kParties) {
    QV_ASSIGN_OR_RETURN(c.parties, parsed(read_party_list_from_json_bytes(b)));
  } else if (name == pack::kRecurringLog) {
    QV_ASSIGN_OR_RETURN(c.recurring_log, parsed(read_pack_list_from_json_bytes<RecurringLogEntry>(b)));
  } else if (name == pack::kRecordTimes) {
    QV_ASSIGN_OR_RETURN(std::vector<RecordTime> list, parsed(read_pack_list_from_json_bytes<RecordTime>(b)));
    PackRecordTimes& times = c.times.emplace();
    for (RecordTime& t : list) {
      const std::string named = t.kind + " " + t.id;
      if (!times.add(std::move(t))) {
        return unexpected(ImportError::refused(std::string(pack::kRecordTimes) + " names " + named + " twice"));
      }
    }
  } else if (name == pack::kDeletions) {
    QV_ASSIGN_OR_RETURN(c.deletions, parsed(read_pack_list_from_json_bytes<Deletion>(b)));
    QV_TRY(check_deletions(*c.deletions));
  } else if (name == pack::kCheckCodes) {
    QV_ASSIGN_OR_RETURN(c.check_codes, parsed(read_pack_list_from_json_bytes<CheckCodeSecret>(b)));
  } else {
    return false;
  }
  return true;
}

// The entries' names as the pack means them ("./x" read as "x"), by index.
class EntryNames {
 public:
  explicit EntryNames(const PackArchive& archive) : archive_(archive) {}
  std::string_view operator[](std::uint64_t index) const { return normalised(entry_name(archive_, index)); }

 private:
  const PackArchive& archive_;
};

}  // namespace

bool lines_over_amount_bound(const std::vector<Line>& lines, PricesIncludeTax inclusive) {
  const auto beyond = [](std::int64_t v) { return v < -kMaxAmountMinor || v > kMaxAmountMinor; };
  for (const Line& line : lines) {
    const MoneyResult<ComputedLine> computed = compute_line_amounts(line, inclusive);
    if (!computed) {
      if (computed.error() == MoneyError::overflow()) return true;
      continue;
    }
    if (beyond(computed->gross) || beyond(computed->net) || beyond(computed->total)) return true;
  }
  return false;
}

std::string PackRecordTimes::key_of(std::string_view kind, std::string_view id) {
  std::string key(kind);
  key += '\0';
  key += id;
  return key;
}

bool PackRecordTimes::add(RecordTime time) {
  std::string key = key_of(time.kind, time.id);
  return by_key_.emplace(std::move(key), std::move(time)).second;
}

const RecordTime* PackRecordTimes::find(std::string_view kind, std::string_view id) const {
  const auto it = by_key_.find(key_of(kind, id));
  return it == by_key_.end() ? nullptr : &it->second;
}

void PackDocuments::add(const PackDocumentBrief& b) {
  enum Flag : std::uint64_t {
    kDuplicate = 1, kNumber = 2, kOriginal = 4, kGross = 8, kGrossInclusive = 16, kOver = 32, kOverInclusive = 64,
    kEdited = 128
  };
  std::uint64_t flags = 0;
  if (b.duplicate_flag) flags |= kDuplicate;
  if (b.number_text) flags |= kNumber;
  if (b.original_doc_id) flags |= kOriginal;
  if (b.lines_gross) flags |= kGross;
  if (b.lines_gross_inclusive) flags |= kGrossInclusive;
  if (b.lines_over_bound) flags |= kOver;
  if (b.lines_over_bound_inclusive) flags |= kOverInclusive;
  if (b.edited_at) flags |= kEdited;
  FieldWriter w;
  w.add(name_at(b.profile_id));
  w.add(name_at(b.doc_type_id));
  w.add(name_at(b.issue_year_text));
  w.add(static_cast<std::uint64_t>(b.status));
  w.add(flags);
  if (b.number_text) w.add_text(*b.number_text);
  if (b.original_doc_id) w.add_text(*b.original_doc_id);
  if (b.lines_gross) w.add_signed(*b.lines_gross);
  if (b.lines_gross_inclusive) w.add_signed(*b.lines_gross_inclusive);
  if (b.edited_at) w.add_signed(*b.edited_at);
  w.add(b.text.offset);
  w.add(b.text.size);
  own_records().add(b.id, w.bytes());
}

PackDocumentBrief PackDocuments::operator[](std::size_t i) const {
  PackDocumentBrief b;
  b.id = std::string(records_->key(i).view());
  FieldReader r(records_->fields(i));
  b.profile_id = names_.at(static_cast<std::size_t>(r.take()));
  b.doc_type_id = names_.at(static_cast<std::size_t>(r.take()));
  b.issue_year_text = names_.at(static_cast<std::size_t>(r.take()));
  b.status = static_cast<Status>(r.take());
  const std::uint64_t flags = r.take();
  b.duplicate_flag = (flags & 1) != 0;
  if ((flags & 2) != 0) b.number_text = std::string(r.take_text());
  if ((flags & 4) != 0) b.original_doc_id = std::string(r.take_text());
  if ((flags & 8) != 0) b.lines_gross = r.take_signed();
  if ((flags & 16) != 0) b.lines_gross_inclusive = r.take_signed();
  b.lines_over_bound = (flags & 32) != 0;
  b.lines_over_bound_inclusive = (flags & 64) != 0;
  if ((flags & 128) != 0) b.edited_at = r.take_signed();
  b.text.offset = static_cast<std::size_t>(r.take());
  b.text.size = static_cast<std::size_t>(r.take());
  return b;
}

PackedRecords& PackDocuments::own_records() {
  if (records_.use_count() > 1) records_ = std::make_shared<PackedRecords>(*records_);
  return *records_;
}

void PackDocuments::clear() {
  records_ = std::make_shared<PackedRecords>();
  names_.clear();
  name_at_.clear();
}

std::uint32_t PackDocuments::name_at(const std::string& name) {
  const auto [at, fresh] = name_at_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
  if (fresh) names_.push_back(name);
  return at->second;
}

std::optional<PackEntry> PackMembers::find(std::string_view key) const {
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                   [&](std::uint32_t i, std::string_view k) { return key_view(i) < k; });
  if (at == sorted_.end() || key_view(*at) != key) return std::nullopt;
  return entry_of(*at);
}

PackEntry PackMembers::at(std::string_view key) const {
  std::optional<PackEntry> entry = find(key);
  QV_CHECK(entry.has_value());
  return std::move(*entry);
}

PackMembers::value_type PackMembers::pair_at(std::size_t at) const {
  const std::uint32_t index = sorted_[at];
  return value_type(std::string(key_view(index)), entry_of(index));
}

std::string_view PackMembers::key_view(std::uint32_t index) const {
  return member_key(normalised(entry_name(*archive_, index)), pdfs_);
}

PackEntry PackMembers::entry_of(std::uint32_t index) const {
  return PackEntry{index, std::string(normalised(entry_name(*archive_, index))), archive_->reader().entry(index).size};
}

// Builds the image and PDF members of a pack (PackMembers) from the
// indexes of their entries.
class PackMembersBuilder {
 public:
  PackMembersBuilder(const PackArchive& archive, const EntryNames& names, bool pdfs)
      : names_(names) {
    members_.archive_ = &archive;
    members_.pdfs_ = pdfs;
  }
  void add(std::uint32_t index) { members_.sorted_.push_back(index); }
  // The members' directory indexes, as added.
  const std::vector<std::uint32_t>& indexes() const { return members_.sorted_; }
  // Sorts the members by key, those of one key in directory order, and
  // answers the first in directory order whose key an earlier one has,
  // with that earlier one.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> sort() {
    const auto key = [&](std::uint32_t i) { return member_key(names_[i], members_.pdfs_); };
    std::stable_sort(members_.sorted_.begin(), members_.sorted_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return first_repeat(members_.sorted_, key);
  }
  // The members, each key once (its first member in directory order).
  PackMembers take() {
    const auto key = [&](std::uint32_t i) { return member_key(names_[i], members_.pdfs_); };
    auto& sorted = members_.sorted_;
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return key(a) == key(b); }),
                 sorted.end());
    sorted.shrink_to_fit();
    return std::move(members_);
  }

 private:
  const EntryNames& names_;
  PackMembers members_;
};

namespace {

// A folder's entry, which some zip tools write and the pack passes over.
bool is_folder_name(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

ImportResult<void> refuse_unsafe_names(const PackArchive& archive, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string_view name = entry_name(archive, i);
    if (pack::is_unsafe_entry_name(name)) return unexpected(ImportError::unsafe_entry_name(std::string(name)));
  }
  return {};
}

// Of two members with one name only one could count, and which one a zip
// tool shows is its own choice: the pack is refused instead.
ImportResult<void> refuse_repeated_names(const EntryNames& names, std::uint64_t count) {
  std::vector<std::uint32_t> by_name(count);
  std::iota(by_name.begin(), by_name.end(), 0u);
  std::stable_sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  if (const auto twice = first_repeat(by_name, [&](std::uint32_t i) { return names[i]; })) {
    return unexpected(ImportError::refused("two members are named " + quote_for_message(names[twice->second])));
  }
  return {};
}

// The directory alone decides the caps, before a byte is inflated; the
// reads after it still stop at the caps for a directory that lies. Each
// image and PDF entry is handed to its builder by index.
ImportResult<void> check_declared_sizes(PackArchive& archive, const EntryNames& names, std::uint64_t count,
                                        const pack::PackLimits& limits, PackMembersBuilder& assets,
                                        PackMembersBuilder& pdfs) {
  std::uint64_t declared = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    QV_ASSIGN_OR_RETURN(DirectoryEntry e, check_entry(archive, i));
    const std::string_view name = names[i];
    if (!is_folder_name(name) && (name.starts_with(pack::kAssetsPrefix) || name.starts_with(pack::kPdfsPrefix) ||
                                  pack::is_json_member_name(name))) {
      const std::uint64_t cap = pack::member_cap(name, limits);
      if (e.size > cap) return unexpected(ImportError::refused(pack::member_cap_message(name, cap)));
      // A zip bomb declares its true size, far beyond what its compressed
      // bytes could honestly hold; one that lies is stopped as it inflates.
      // A list read in pieces holds one record at a time whatever it
      // inflates to, and is bounded by the total cap and its record cap.
      if (e.deflated && !pack::is_list_read_in_pieces(name) && pack::inflates_over_ratio(e.size, e.compressed, limits)) {
        return unexpected(ImportError::refused(pack::ratio_cap_message(name, limits)));
      }
      declared += e.size;
      if (declared > limits.total_bytes) return unexpected(ImportError::refused(pack::total_cap_message(limits)));
      if (!e.regular) return unexpected(ImportError::refused(quote_for_message(name) + " is not a regular file"));
      if (name.starts_with(pack::kAssetsPrefix)) assets.add(static_cast<std::uint32_t>(i));
      if (name.starts_with(pack::kPdfsPrefix)) pdfs.add(static_cast<std::uint32_t>(i));
    }
  }
  return {};
}

// The first image or PDF whose key an earlier one has, with that earlier
// one (PackMembersBuilder::sort).
using RepeatedMember = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// The members a pack reads now, in directory order: its JSON members read
// and parsed, each PDF's first bytes checked, and a member whose key an
// earlier image or PDF has refused where a read that kept every one by its
// key would first meet it twice. Images are read when the import decodes
// them; a PDF is read whole only when the import writes it.
ImportResult<PackContents> read_members(PackArchive& archive, const EntryNames& names, std::uint64_t count,
                                        const pack::PackLimits& limits, const RepeatedMember& asset_twice,
                                        const RepeatedMember& pdf_twice) {
  const auto one_member = [&](const std::pair<std::uint32_t, std::uint32_t>& twice) {
    return ImportError::refused(quote_for_message(names[twice.first]) + " and " +
                                quote_for_message(names[twice.second]) + " are one member");
  };
  PackContents c;
  bool have_manifest = false;
  std::uint64_t budget = limits.total_bytes;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string_view name = names[i];
    if (is_folder_name(name)) continue;
    if (name.starts_with(pack::kAssetsPrefix)) {
      if (asset_twice && asset_twice->second == i) return unexpected(one_member(*asset_twice));
    } else if (name.starts_with(pack::kPdfsPrefix)) {
      QV_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> head, read_pack_entry_head(archive, i, pack::kPdfMagic.size()));
      if (!pack::begins_as_pdf(head)) {
        return unexpected(ImportError::refused(quote_for_message(name) + " is not a PDF"));
      }
      if (pdf_twice && pdf_twice->second == i) return unexpected(one_member(*pdf_twice));
    } else if (pack::is_json_member_name(name)) {
      // Checked with the directory; read again from the reader rather than
      // held for every entry.
      QV_ASSIGN_OR_RETURN(const DirectoryEntry e, check_entry(archive, i));
      QV_ASSIGN_OR_RETURN(const bool long_member, read_long_member(c, archive, e, name, i, budget));
      if (long_member) continue;
      QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_pack_entry_capped(archive, i, name, budget, e.size));
      QV_TRY(read_json_member(c, name, bytes, have_manifest));
    }
  }
  if (!have_manifest) return unexpected(ImportError::no_manifest());
  return c;
}

ImportResult<void> check_manifest(const Manifest& manifest) {
  if (manifest.product != pack::kProduct) return unexpected(ImportError::different_product(manifest.product));
  if (manifest.format > pack::kFormat) return unexpected(ImportError::newer_format(manifest.format));
  return {};
}

}  // namespace

namespace {

// Reads every PDF member whole, on two threads of their own (each taking
// half of them, one after the other, in the directory's order) while the
// caller reads the lists, and keeps what the checks need of each
// (pdf_facts.h): a book's PDFs are the most of its bytes, and their check
// then costs the inspection no time beside the reading of documents.json.
// The archive is only read (each member opened afresh, the file read at
// offsets), so the readings share it. A half whose thread could not start
// is read by finish(), on the caller's thread. Dropped unfinished, it stops
// at the next member and waits for the threads.
class PdfFactsReading {
 public:
  PdfFactsReading(std::shared_ptr<PackArchive> archive, std::vector<std::uint32_t> indexes)
      : archive_(std::move(archive)), indexes_(std::move(indexes)) {
    std::sort(indexes_.begin(), indexes_.end());
    // A few PDFs are read sooner than a thread starts.
    const std::size_t parts = indexes_.size() >= 64 ? 2 : 1;
    for (std::size_t p = 0; p < parts && !indexes_.empty(); ++p) {
      parts_.push_back(Part{.from = indexes_.size() * p / parts, .to = indexes_.size() * (p + 1) / parts});
    }
    threads_.reserve(parts_.size());
    for (Part& part : parts_) {
      try {
        threads_.emplace_back([this, &part] { run(part); });
        part.started = true;
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  PdfFactsReading(const PdfFactsReading&) = delete;
  PdfFactsReading& operator=(const PdfFactsReading&) = delete;
  ~PdfFactsReading() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

  PackPdfFactsList finish() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    std::vector<PackPdfFacts> found;
    std::vector<std::pair<std::uint32_t, ImportError>> unread;
    found.reserve(indexes_.size());
    // The halves in order, so the facts stay in rising index order.
    for (Part& part : parts_) {
      if (!part.started) run(part);
      found.insert(found.end(), part.found.begin(), part.found.end());
      for (auto& u : part.unread) unread.push_back(std::move(u));
    }
    return PackPdfFactsList(std::move(found), std::move(unread));
  }

 private:
  struct Part {
    std::size_t from = 0;  // in indexes_
    std::size_t to = 0;
    bool started = false;
    std::vector<PackPdfFacts> found{};
    std::vector<std::pair<std::uint32_t, ImportError>> unread{};
  };

  void run(Part& part) {
    std::vector<std::uint8_t> bytes;
    part.found.reserve(part.to - part.from);
    for (std::size_t at = part.from; at < part.to; ++at) {
      if (stop_) return;
      const std::uint32_t index = indexes_[at];
      const PackEntry entry{.index = index,
                            .name = std::string(normalised(entry_name(*archive_, index))),
                            .size = archive_->reader().entry(index).size};
      if (ImportResult<void> read = read_archive_member_into(*archive_, entry, bytes); read) {
        part.found.push_back(PackPdfFacts{.index = index, .facts = pdf_facts_of(bytes, true)});
      } else {
        part.unread.emplace_back(index, std::move(read).error());
      }
    }
  }

  std::shared_ptr<PackArchive> archive_;
  std::vector<std::uint32_t> indexes_;
  std::vector<Part> parts_;  // never resized once the threads start
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

ImportResult<PackContents> read_pack_file(std::unique_ptr<platform::FileReader> file, const pack::PackLimits& limits,
                                          const PackProgress& progress) {
  QV_ASSIGN_OR_RETURN(std::unique_ptr<zip::Reader> reader, from_zip(zip::Reader::open(std::move(file), limits.entries)));
  const std::uint64_t count = reader->count();
  if (count > limits.entries) return unexpected(ImportError::refused(pack::entries_cap_message(count, limits)));
  auto archive = std::make_shared<PackArchive>(std::move(reader), limits);
  archive->set_progress(progress);
  QV_TRY(refuse_unsafe_names(*archive, count));
  // The names as the pack means them, read from the reader's own each time:
  // a pack of many members costs no copy of them, nor a view of each.
  const EntryNames names(*archive);
  QV_TRY(refuse_repeated_names(names, count));
  PackMembersBuilder assets(*archive, names, false);
  PackMembersBuilder pdfs(*archive, names, true);
  QV_TRY(check_declared_sizes(*archive, names, count, limits, assets, pdfs));
  const RepeatedMember asset_twice = assets.sort();
  const RepeatedMember pdf_twice = pdfs.sort();
  PdfFactsReading pdf_reading(archive, pdfs.indexes());
  QV_ASSIGN_OR_RETURN(PackContents c, read_members(*archive, names, count, limits, asset_twice, pdf_twice));
  QV_TRY(check_manifest(c.manifest));
  if (c.manifest.kind != pack::kKindPack) c.check_codes.clear();
  c.documents.index();
  for (PackedRecords* links :
       {&c.document_parties, &c.document_recurring, &c.document_void_reasons, &c.document_totals}) {
    links->index();
  }
  c.assets = assets.take();
  c.pdfs = pdfs.take();
  c.pdf_facts = pdf_reading.finish();
  archive->set_progress({});
  c.archive = std::move(archive);
  return c;
}

ImportResult<PackContents> read_pack(platform::Files& files, const std::filesystem::path& path,
                                     const pack::PackLimits& limits, const PackProgress& progress) {
  auto opened = files.open_reader(path);
  if (!opened) return unexpected(ImportError::io(opened.error()));
  if (*opened == nullptr) return unexpected(ImportError::io(std::string("not a regular file")));
  return read_pack_file(std::move(*opened), limits, progress);
}

// inflate_in_pieces over a member the first read read whole: its local
// header agreed with the directory then, so an archive fault now (a local
// header that no longer agrees) means the file changed on disk since.
template <class F>
ImportResult<std::uint64_t> inflate_again(const PackContents& contents, const PackEntry& member, F&& piece) {
  auto inflated = inflate_in_pieces(*contents.archive, member.index, member.size, std::forward<F>(piece));
  if (!inflated && inflated.error().kind() == ImportError::Kind::Zip) {
    return unexpected(changed_while_read(member.name));
  }
  return inflated;
}

ImportResult<void> for_each_pack_document(const PackContents& contents,
                                          const std::function<ImportResult<void>(PackDocument&&)>& each) {
  if (contents.documents_member) {
    QV_CHECK(contents.archive != nullptr);
    // Read again from the archive as the first read read it. The checks
    // were made on the briefs that read found, so a document that reads
    // otherwise now (the file changed on disk since) is refused, and the
    // caller's transaction takes back what `each` wrote; what the brief
    // does not hold no check looked at.
    const auto changed = [&] { return changed_while_read(contents.documents_member->name); };
    std::size_t at = 0;
    std::optional<ImportError> failure;
    bool differs = false;
    auto hand = [&](PackDocument&& doc, json::ElementText text) {
      if (at == contents.documents.size()) {
        differs = true;
        return false;
      }
      PackDocumentBrief again = pack_document_brief(doc);
      again.text = text;
      if (again != contents.documents[at]) {
        differs = true;
        return false;
      }
      ++at;
      if (auto done = each(std::move(doc)); !done) {
        failure = std::move(done).error();
        return false;
      }
      return true;
    };
    json::JsonListPieces<PackDocument, decltype(hand)&> pieces(
        hand, static_cast<std::size_t>(contents.archive->limits().record_bytes));
    QV_ASSIGN_OR_RETURN(const std::uint64_t size,
                        inflate_again(contents, *contents.documents_member,
                                      [&](std::span<const std::uint8_t> b) { return pieces.feed(b); }));
    if (failure) return unexpected(std::move(*failure));
    if (differs || !pieces.finish() || at != contents.documents.size() || size != contents.documents_member->size) {
      return unexpected(changed());
    }
    return {};
  }
  const std::span<const std::uint8_t> list(contents.documents_json);
  for (std::size_t i = 0; i < contents.documents.size(); ++i) {
    const PackDocumentBrief brief = contents.documents[i];
    // The read checked the whole list and found this element there; it
    // cannot fail now but for memory.
    auto doc = json::from_json_bytes<PackDocument>(list.subspan(brief.text.offset, brief.text.size));
    if (!doc) return unexpected(ImportError::json(doc.error()));
    QV_TRY(each(std::move(doc).value()));
  }
  return {};
}

ImportResult<void> for_each_pack_payment(const PackContents& contents,
                                         const std::function<ImportResult<void>(Payment&&)>& each) {
  std::optional<ImportError> failure;
  auto hand = [&](Payment&& p) {
    if (auto done = each(std::move(p)); !done) {
      failure = std::move(done).error();
      return false;
    }
    return true;
  };
  if (contents.payments_member) {
    QV_CHECK(contents.archive != nullptr);
    // Read again as the first read read it, a piece at a time: each piece
    // is handed to the list's reader only once its digest is the first
    // read's, so no payment of a changed file reaches `each`, and the read
    // stops at the first piece that differs.
    const PackEntry& member = *contents.payments_member;
    const std::vector<Sha256Digest>& digests = contents.payments_digests;
    json::JsonListPieces<Payment, decltype(hand)&> pieces(
        hand, static_cast<std::size_t>(contents.archive->limits().record_bytes));
    std::vector<std::uint8_t> piece;
    piece.reserve(kListPiece);
    std::uint64_t checked = 0;  // bytes whose pieces matched
    std::size_t next_digest = 0;
    bool changed = false;
    const auto check_piece = [&] {
      if (next_digest == digests.size() || sha256(piece) != digests[next_digest]) {
        changed = true;
        return false;
      }
      ++next_digest;
      checked += piece.size();
      const bool more = pieces.feed(piece);
      piece.clear();
      return more;
    };
    QV_ASSIGN_OR_RETURN(const std::uint64_t size,
                        inflate_again(contents, member, [&](std::span<const std::uint8_t> b) {
                                            while (!b.empty()) {
                                              // Past the size the read found: more than it was.
                                              if (checked == member.size) {
                                                changed = true;
                                                return false;
                                              }
                                              const std::uint64_t left = member.size - checked;
                                              const std::size_t want = static_cast<std::size_t>(
                                                  std::min<std::uint64_t>(kListPiece, left) - piece.size());
                                              const std::size_t take = std::min(b.size(), want);
                                              piece.insert(piece.end(), b.begin(), b.begin() + take);
                                              b = b.subspan(take);
                                              if (piece.size() == std::min<std::uint64_t>(kListPiece, left) &&
                                                  !check_piece()) {
                                                return false;
                                              }
                                            }
                                            return true;
                                          }));
    if (changed) return unexpected(changed_while_read(member.name));
    if (failure) return unexpected(std::move(*failure));
    if (size != member.size || checked != member.size || next_digest != digests.size() || !pieces.finish()) {
      return unexpected(changed_while_read(member.name));
    }
    return {};
  }
  if (contents.payments_json.empty()) return {};  // the pack has no payments.json
  // A member that read whole only is kept whole, and read from there.
  bool stopped = false;
  const json::JsonResult<void> read = json::for_each_json_list_element<Payment>(contents.payments_json, hand, stopped);
  if (failure) return unexpected(std::move(*failure));
  if (!read) return unexpected(ImportError::json(read.error()));
  return {};
}

PackFileMark pack_file_mark(const PackContents& contents) {
  const zip::Reader& reader = contents.archive->reader();
  return {.size = reader.file_size(), .directory = reader.directory_digest()};
}

ImportResult<std::vector<std::uint8_t>> read_pack_member(const PackContents& contents, const PackEntry& entry) {
  std::vector<std::uint8_t> bytes;
  QV_TRY(read_pack_member_into(contents, entry, bytes));
  return bytes;
}

ImportResult<void> read_pack_member_into(const PackContents& contents, const PackEntry& entry,
                                         std::vector<std::uint8_t>& bytes) {
  QV_CHECK(contents.archive != nullptr);
  return read_archive_member_into(*contents.archive, entry, bytes);
}

ImportResult<void> read_archive_member_into(PackArchive& archive, const PackEntry& entry,
                                            std::vector<std::uint8_t>& bytes) {
  QV_ASSIGN_OR_RETURN(zip::Member member, open_member(archive, entry.index));
  PackMemberReader reader(std::make_unique<zip::Member>(std::move(member)), entry);
  // With room for the byte that tells a member holding more than it
  // declares, so that the buffer is sized once.
  bytes.resize(static_cast<std::size_t>(entry.size) + 1);
  std::size_t got = 0;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const std::size_t n, reader.read(std::span(bytes).subspan(got)));
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return {};
}

PackMemberReader::PackMemberReader(std::unique_ptr<zip::Member> member, PackEntry entry)
    : member_(std::move(member)), entry_(std::move(entry)) {}
PackMemberReader::PackMemberReader(PackMemberReader&&) noexcept = default;
PackMemberReader::~PackMemberReader() = default;

ImportResult<std::size_t> PackMemberReader::read(std::span<std::uint8_t> out) {
  // No further than one byte past the declared size, which the caps held.
  const std::uint64_t room = entry_.size + 1 - got_;
  QV_ASSIGN_OR_RETURN(const std::size_t n,
                      from_zip(member_->read(out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), room))))));
  got_ += n;
  if (got_ > entry_.size) return unexpected(holds_more(entry_.name));
  if (n == 0 && !out.empty() && got_ != entry_.size) {
    return unexpected(
        ImportError::zip("invalid Zip archive: " + entry_.name + " does not hold the size its directory declares"));
  }
  return n;
}

ImportResult<PackMemberReader> open_pack_member(const PackContents& contents, const PackEntry& entry) {
  QV_CHECK(contents.archive != nullptr);
  QV_ASSIGN_OR_RETURN(zip::Member member, open_member(*contents.archive, entry.index));
  return PackMemberReader(std::make_unique<zip::Member>(std::move(member)), entry);
}

}  // namespace quorvane
