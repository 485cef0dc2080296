/*
 * Turns a pack's tables into named archive members, checks those members against the pack's
 * limits, and feeds them to the zip writer. JSON members carry their text, while images and PDFs
 * carry only a row reference and a size, so check_pack_members can judge the whole pack without
 * loading a blob. zip_pack_entries then wraps the members in a PackMemberSource, which opens,
 * hands out and closes one member at a time and reads a blob only on opening it. A failure met
 * there is kept in the source and answered in place of the archive writer's own error. The
 * functions in namespace pack hold the name and size rules and the wording of the cap messages.
 */
#include "import/pack_format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/doctype_json.h"
#include "model/party.h"
#include "model/payment.h"
#include "zip/writer.h"

namespace quorvane {

namespace pack {

std::string entries_cap_message(std::uint64_t entries, const PackLimits& limits) {
  return std::to_string(entries) + " entries is over the " + std::to_string(limits.entries) + "-entry cap";
}

std::string member_cap_message(std::string_view name, std::uint64_t cap) {
  return std::string(name) + " is over the " + std::to_string(cap) + "-byte per-entry cap";
}

std::string total_cap_message(const PackLimits& limits) {
  return "this file is over the " + std::to_string(limits.total_bytes) + "-byte total cap";
}

std::string ratio_cap_message(std::string_view name, const PackLimits& limits) {
  return std::string(name) + " would inflate over " + std::to_string(limits.inflation_ratio) +
         " times its compressed size, the inflation cap";
}

std::string record_cap_message(std::string_view name, const PackLimits& limits) {
  return std::string(name) + " holds a record over the " + std::to_string(limits.record_bytes) +
         "-byte record cap";
}

// The length test comes first because the comparison reads as many bytes of `head` as the magic
// has; a shorter head answers false.
bool begins_as_pdf(std::span<const std::uint8_t> head) {
  return head.size() >= kPdfMagic.size() && std::equal(kPdfMagic.begin(), kPdfMagic.end(), head.begin());
}

bool is_list_read_in_pieces(std::string_view name) {
  return name == kDocuments || name == kPayments || name == kDocumentParties || name == kDocumentRecurring ||
         name == kDocumentVoidReasons || name == kDocumentTotals;
}

// A size equal to the ratio times the compressed size still passes, and a compressed size of 0
// counts as 1. With a ratio of 100 and a floor of 1000, 5000 bytes from 50 pass, 5001 from 50 do
// not, and 1000 pass whatever they came from.
bool inflates_over_ratio(std::uint64_t size, std::uint64_t compressed, const PackLimits& limits) {
  if (size <= limits.ratio_floor) return false;
  // In 128 bits, since a directory may declare any compressed size.
  return static_cast<unsigned __int128>(size) >
         static_cast<unsigned __int128>(limits.inflation_ratio) * std::max<std::uint64_t>(compressed, 1);
}

bool is_json_member_name(std::string_view name) {
  // The array size must equal the number of names listed. A larger one would leave empty views at
  // the end, and an empty name would then be found.
  static constexpr std::array<std::string_view, 18> kNames = {
      kManifest,        kProfiles,          kTypes,      kCatalog,             kDefaults,       kMarks,
      kSigners,         kParties,           kDocuments,  kPayments,            kDocumentParties,
      kDocumentRecurring, kCheckCodes,      kDocumentVoidReasons, kDocumentTotals, kRecurringLog,
      kRecordTimes,     kDeletions};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Of the lists read in pieces only kDocuments gets the list cap; the others stay under the cap for
// a single file.
std::uint64_t member_cap(std::string_view name, const PackLimits& limits) {
  return name == kDocuments ? limits.list_bytes : limits.file_bytes;
}

// Refuses a name that is rooted, starts with a drive letter and colon, or has ".." as a whole
// segment, with either slash as separator. An empty name answers false, which also makes reading
// name[0] valid.
bool is_unsafe_entry_name(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  const char c0 = name[0];
  if (name.size() >= 2 && ((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z')) && name[1] == ':') return true;
  std::size_t start = 0;
  // Runs one step past the last character so that the final segment is tested too: for "a/.." the
  // slash at 1 sets start to 2, and i = 4 compares "..". A name such as "a..b" passes, since only
  // whole segments count.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (name.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace pack

namespace {

// A pretty JSON array of elements that are already written standing at
// level 1.
std::string pretty_array(const std::vector<std::string>& elements) {
  if (elements.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    out += "  ";
    out += elements[i];
    // JSON allows no comma after the last element.
    if (i + 1 < elements.size()) out += ',';
    out += '\n';
  }
  out += ']';
  return out;
}

std::string doc_type_list_pretty_json(std::span<const PackDocType> types) {
  std::vector<std::string> elements;
  elements.reserve(types.size());
  // Level 1 matches pretty_array, which indents only the first line of an element; the element's
  // further lines must already carry their indentation.
  for (const PackDocType& t : types) elements.push_back(json::to_pretty_json(t, 1));
  return pretty_array(elements);
}

}  // namespace

// Any mime other than image/jpeg gets ".png". oversized_file_advice takes the id back out of this
// name, so the two must change together.
std::string pack_asset_member_name(const PackAsset& asset) {
  return std::string(pack::kAssetsPrefix) + asset.id + (asset.mime == "image/jpeg" ? ".jpg" : ".png");
}

PackMember pack_json_member(std::string_view name, std::string json) {
  PackMember m;
  m.name = std::string(name);
  // Taken before the move below, after which the length of `json` can no longer be relied on.
  m.size = json.size();
  m.bytes = std::move(json);
  return m;
}

PackMember pack_signers_entry(std::span<const Signer> signers) {
  return pack_json_member(pack::kSigners, write_signer_list_pretty_json(signers));
}

PackMember pack_check_codes_entry(const std::vector<CheckCodeSecret>& list) {
  return pack_json_member(pack::kCheckCodes, write_pack_list_pretty_json(list));
}

PackMember pack_record_times_entry(const std::vector<RecordTime>& list) {
  return pack_json_member(pack::kRecordTimes, write_pack_list_pretty_json(list));
}

PackMember pack_deletions_entry(const std::vector<Deletion>& list) {
  return pack_json_member(pack::kDeletions, write_pack_list_pretty_json(list));
}

std::vector<PackMember> pack_setup_entries(const SetupTables& tables, const Manifest& manifest) {
  std::vector<PackMember> out;
  out.push_back(pack_json_member(pack::kManifest, write_manifest_pretty_json(manifest)));
  out.push_back(pack_json_member(pack::kProfiles, write_profile_list_pretty_json(tables.profiles)));
  out.push_back(pack_json_member(pack::kTypes, doc_type_list_pretty_json(tables.types)));
  out.push_back(pack_json_member(pack::kCatalog, write_catalog_line_list_pretty_json(tables.catalog)));
  out.push_back(pack_json_member(pack::kDefaults, write_defaults_list_pretty_json(tables.defaults)));
  out.push_back(pack_json_member(pack::kMarks, write_mark_ref_list_pretty_json(tables.marks)));
  // With no signers the member is left out altogether, not written as an empty list.
  if (!tables.signers.empty()) out.push_back(pack_signers_entry(tables.signers));
  for (const PackAsset& asset : tables.assets) {
    PackMember m;
    m.name = pack_asset_member_name(asset);
    // Only the row and the size travel here; the bytes are read when the archive writer opens the
    // member.
    m.blob = PackBlobRef{PackBlobRef::Source::Asset, asset.row};
    m.size = asset.size;
    out.push_back(std::move(m));
  }
  return out;
}

std::string unrestorable_advice(std::size_t profiles) {
  if (profiles > 1) return "these profiles hold more than one pack can carry; export them in smaller groups, or one at a time";
  return "this profile holds more than one pack can carry; back up the data folder instead";
}

namespace {

// Rounds down to whole MiB, so 1572864 bytes (1.5 MiB) read as "1 MiB".
std::string mib_text(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Why one image or PDF cannot travel, and what the user can do. The id is
// the one its member's name carries ("pdfs/{id}.pdf", "assets/{id}.{ext}").
std::string oversized_file_advice(const PackMember& m) {
  QV_CHECK(m.blob.has_value());
  if (m.blob->source == PackBlobRef::Source::Pdf) {
    // Drops the prefix and the four characters of ".pdf": "pdfs/ab.pdf" has 11, less 5 and 4
    // leaves the 2 of "ab".
    const std::string id = m.name.substr(pack::kPdfsPrefix.size(), m.name.size() - pack::kPdfsPrefix.size() - 4);
    return "the stored PDF of document " + id + " is larger than " + mib_text(pack::kLimits.file_bytes) +
           ", more than a pack can carry; back up the data folder instead";
  }
  // Searches for the last dot because an id may hold dots itself: "assets/a.b.png" gives "a.b".
  const std::string id = m.name.substr(pack::kAssetsPrefix.size(), m.name.rfind('.') - pack::kAssetsPrefix.size());
  return "the image " + id + " is larger than " + mib_text(pack::kLimits.file_bytes) +
         ", more than a pack can carry; replace it with a smaller one";
}

}  // namespace

// Answers the first refusal met: a repeated name, then too many entries, then each member's name,
// its own size and the running total. `profiles` only picks the wording of the advice.
ExportResultOf<void> check_pack_members(std::span<const PackMember> members, std::size_t profiles) {
  if (const auto twice = zip::first_repeated_name(members.size(), [&](std::size_t i) -> std::string_view { return members[i].name; })) {
    return unexpected(ExportError::duplicate_member(members[*twice].name));
  }
  if (members.size() > pack::kLimits.entries) return unexpected(ExportError::unrestorable(unrestorable_advice(profiles)));
  std::uint64_t total = 0;
  for (const PackMember& m : members) {
    // An id of an image or PDF that an older pack brought could make a
    // name the reader refuses.
    if (pack::is_unsafe_entry_name(m.name)) {
      return unexpected(ExportError::unrestorable(
          "the id of " + std::string(m.blob && m.blob->source == PackBlobRef::Source::Asset ? "an image" : "a document") +
          " makes the member name " + quote_for_message(m.name) +
          ", which no import takes; back up the data folder instead"));
    }
    if (m.size > pack::member_cap(m.name)) {
      return unexpected(
          ExportError::unrestorable(m.blob ? oversized_file_advice(m) : unrestorable_advice(profiles)));
    }
    // Added after the member's own cap has been checked, and compared at once, so the sum never
    // runs on past the total cap.
    total += m.size;
    if (total > pack::kLimits.total_bytes) return unexpected(ExportError::unrestorable(unrestorable_advice(profiles)));
  }
  return {};
}

// For a PDF, `ref.row` is the rowid of the documents row, not of its document_pdfs row. A row that
// is gone, or a document that no longer meets the conditions, answers not found rather than an
// empty blob.
DbResult<std::vector<std::uint8_t>> read_pack_blob(Connection& db, const PackBlobRef& ref) {
  // A PDF travels only for a document that is not a draft and has both its
  // bytes and its path, as the builder found it.
  const std::string_view sql =
      ref.source == PackBlobRef::Source::Asset
          ? "SELECT bytes FROM assets WHERE rowid = ?1"
          : "SELECT p.pdf_blob FROM documents d JOIN document_pdfs p ON p.document_id = d.id WHERE d.rowid = ?1 AND "
            "d.status != 'draft' AND d.pdf_path IS NOT NULL";
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  QV_TRY(stmt.bind_all(ref.row));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, stmt.read_blob(0));
  return bytes;
}

namespace {

// The pack's members as the archive writer takes them: JSON made
// beforehand, a list made as it is written (PackStream), or an image or PDF
// read from its row when its turn comes. The failure a stream or the
// database meets is kept here, and answered in place of the writer's.
class PackMemberSource final : public zip::MemberSource {
 public:
  // Keeps a reference and a span, not copies, so the connection and the members must outlive the
  // source.
  PackMemberSource(Connection& db, std::span<const PackMember> members) : db_(db), members_(members) {}

  std::size_t count() const override { return members_.size(); }
  std::string_view name(std::size_t index) const override { return members_[index].name; }
  std::uint64_t size(std::size_t index) const override { return members_[index].size; }

  zip::ZipResult<void> open(std::size_t index) override {
    open_ = &members_[index];
    // One source serves all members in turn, so both marks are reset for each; a leftover one
    // would make the next member look finished.
    given_ = false;
    ended_ = false;
    if (open_->stream) return kept(open_->stream->open());
    if (open_->blob) {
      // The size went into the checks before writing; the database lock
      // keeps it, so a change is a fault, not a race.
      auto read = read_pack_blob(db_, *open_->blob);
      if (!read) return unexpected(keep(ExportError::db(read.error())));
      blob_ = std::move(read).value();
    }
    return {};
  }

  // An empty span means the end of the member. A stream may answer an empty piece and still have
  // more, so the loop skips those: "" with more to come, then "abc" as the last, gives "abc" and
  // then the end. The span points into piece_ or the member's bytes, and a stream's piece is
  // overwritten by the following call.
  zip::ZipResult<std::span<const std::uint8_t>> next() override {
    if (open_->stream) {
      while (!ended_) {
        piece_.clear();
        auto more = open_->stream->next(piece_);
        if (!more) return unexpected(keep(std::move(more).error()));
        // Noted before the piece is handed out, since the last piece may hold text; the call after
        // it then answers the end.
        ended_ = !*more;
        if (!piece_.empty()) return bytes_of(piece_);
      }
      return std::span<const std::uint8_t>();
    }
    if (given_) return std::span<const std::uint8_t>();
    given_ = true;
    if (open_->blob) return std::span<const std::uint8_t>(blob_);
    return bytes_of(open_->bytes);
  }

  // Needs a member opened before. Swapping with an empty vector gives the memory back, which
  // clear() would not.
  void close() override {
    if (open_->stream) open_->stream->close();
    // A PDF is dropped as soon as it is in the archive.
    std::vector<std::uint8_t>().swap(blob_);
  }

  // What the writer answered as a source's failure.
  ExportError failure() && {
    // Holds only once keep() has stored an error; the error is moved out, so this is asked once.
    QV_CHECK(failure_.has_value());
    return std::move(*failure_);
  }

 private:
  static std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  // The writer's error type cannot carry an ExportError, so the real one is stored here and the
  // writer gets only a marker that its source failed.
  zip::ZipError keep(ExportError e) {
    failure_ = std::move(e);
    return zip::ZipError::source();
  }
  zip::ZipResult<void> kept(ExportResultOf<void> r) {
    if (!r) return unexpected(keep(std::move(r).error()));
    return {};
  }

  Connection& db_;
  std::span<const PackMember> members_;
  // Points into members_; null until the first open().
  const PackMember* open_ = nullptr;
  bool given_ = false;
  bool ended_ = false;
  std::string piece_;
  std::vector<std::uint8_t> blob_;
  std::optional<ExportError> failure_;
};

}  // namespace

ExportResultOf<void> zip_pack_entries(Connection& db, std::span<const PackMember> members,
                                      platform::FileWriter& out, const PackProgress& progress) {
  PackMemberSource source(db, members);
  auto wrote = zip::write_archive(source, out, progress);
  if (wrote) return {};
  // The marker says nothing of the cause, so the error kept by the source is answered. Other kinds
  // are the archive writer's own and are wrapped as archive errors.
  if (wrote.error().kind() == zip::ZipError::Kind::Source) return unexpected(std::move(source).failure());
  return unexpected(ExportError::archive(wrote.error()));
}

}  // namespace quorvane
