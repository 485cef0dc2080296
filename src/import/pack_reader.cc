#include "import/pack_reader.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "import/pack_format.h"
#include "json/each.h"
#include "model/doctype_json.h"
#include "money/line.h"

namespace quorvane {

// The archive: libzip reading from the open file through a source of ours,
// so every read goes through the file seam.
class PackArchive {
 public:
  PackArchive(std::unique_ptr<platform::FileReader> file, const pack::PackLimits& limits)
      : file_(std::move(file)), limits_(limits) {
    zip_error_init(&error_);
  }
  ~PackArchive() {
    if (za_ != nullptr) zip_discard(za_);
    zip_error_fini(&error_);
  }
  PackArchive(const PackArchive&) = delete;
  PackArchive& operator=(const PackArchive&) = delete;

  ImportResult<void> open() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(&PackArchive::callback, this, &error);
    if (src == nullptr) {
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      return unexpected(ImportError::zip("invalid Zip archive: " + text));
    }
    za_ = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (za_ == nullptr) {
      zip_source_free(src);
      if (io_failure_) {
        zip_error_fini(&error);
        return unexpected(ImportError::io(*io_failure_));
      }
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      return unexpected(ImportError::zip("invalid Zip archive: " + text));
    }
    zip_error_fini(&error);
    return {};
  }

  zip_t* get() const { return za_; }
  const pack::PackLimits& limits() const { return limits_; }
  // Hears how much of documents.json the first read has inflated.
  void set_progress(PackProgress progress) { progress_ = std::move(progress); }
  const PackProgress& progress() const { return progress_; }
  // The file's own failure behind the last failed libzip call, if any.
  std::optional<platform::FileError> take_io_failure() { return std::exchange(io_failure_, std::nullopt); }

 private:
  static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<PackArchive*>(user)->handle(data, len, cmd);
  }

  zip_int64_t fail(int zip_code) {
    zip_error_set(&error_, zip_code, 0);
    return -1;
  }

  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      case ZIP_SOURCE_OPEN:
        pos_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        auto got = file_->read_at(pos_, std::span<std::uint8_t>(static_cast<std::uint8_t*>(data), len));
        if (!got) {
          io_failure_ = got.error();
          return fail(ZIP_ER_READ);
        }
        pos_ += *got;
        return static_cast<zip_int64_t>(*got);
      }
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(pos_, file_->size(), data, len, &error_);
        if (at < 0) return -1;
        pos_ = static_cast<std::uint64_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(pos_);
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = file_->size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      default:
        return fail(ZIP_ER_OPNOTSUPP);
    }
  }

  std::unique_ptr<platform::FileReader> file_;
  pack::PackLimits limits_;
  PackProgress progress_;
  zip_t* za_ = nullptr;
  zip_error_t error_;
  std::uint64_t pos_ = 0;
  std::optional<platform::FileError> io_failure_;
};

namespace {

struct CloseMember {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using OpenFile = std::unique_ptr<zip_file_t, CloseMember>;

// An entry as the central directory describes it.
struct DirectoryEntry {
  std::string name;          // as libzip decodes it
  std::uint64_t size = 0;    // the decompressed size the directory declares
  std::uint64_t compressed = 0;  // and the compressed size
  bool deflated = false;
  bool regular = true;       // false for a symbolic link, device or folder entry
};

// Tests that an entry may be read at all: stored or deflated, not
// encrypted, its size declared. Nothing of its data is read.
ImportResult<DirectoryEntry> check_entry(PackArchive& archive, zip_uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive.get(), index, 0, &st) != 0) {
    return unexpected(ImportError::zip("invalid Zip archive: " + std::string(zip_strerror(archive.get()))));
  }
  DirectoryEntry e;
  e.name = (st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr ? st.name : "";
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
    return unexpected(ImportError::zip("unsupported Zip archive: " + e.name + " is encrypted"));
  }
  if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
    return unexpected(ImportError::zip("compression method not supported: method " +
                                       std::to_string(st.comp_method) + " of " + e.name));
  }
  if ((st.valid & ZIP_STAT_SIZE) == 0) {
    return unexpected(ImportError::zip("invalid Zip archive: " + e.name + " declares no size"));
  }
  e.size = st.size;
  e.compressed = (st.valid & ZIP_STAT_COMP_SIZE) != 0 ? st.comp_size : st.size;
  e.deflated = (st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method == ZIP_CM_DEFLATE;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes) == 0 &&
      opsys == ZIP_OPSYS_UNIX) {
    // The file type stands in the upper half as Unix mode bits; 0 means none
    // was recorded.
    const zip_uint32_t type = (attributes >> 16) & 0170000;
    e.regular = type == 0 || type == 0100000;
  }
  return e;
}

// Opens member `index` for reading: Io when the pack's own file failed under
// libzip, Zip for anything else libzip refuses.
ImportResult<OpenFile> open_member(PackArchive& archive, zip_uint64_t index) {
  OpenFile file(zip_fopen_index(archive.get(), index, 0));
  if (file == nullptr) {
    if (auto io = archive.take_io_failure()) return unexpected(ImportError::io(*io));
    return unexpected(ImportError::zip("invalid Zip archive: " + std::string(zip_strerror(archive.get()))));
  }
  return file;
}

// Inflates up to `n` more bytes of an open member into `at`: how many, 0 at
// its end. A decompression or checksum failure is Io.
ImportResult<std::size_t> read_member(PackArchive& archive, const OpenFile& file, std::uint8_t* at,
                                      std::uint64_t n) {
  const zip_int64_t got = zip_fread(file.get(), at, n);
  if (got < 0) {
    if (auto io = archive.take_io_failure()) return unexpected(ImportError::io(*io));
    return unexpected(ImportError::io(zip_file_strerror(file.get())));
  }
  return static_cast<std::size_t>(got);
}

ImportError holds_more(std::string_view name) {
  return ImportError::refused(quote_for_message(name) + " holds more than its directory declares");
}

// Reads one member: its decompressed bytes, at most its declared size (which
// the directory checks held to its cap) plus one byte, so that a member that
// inflates further than it declared is refused having cost one byte more. A
// decompression or checksum failure is Io; more than what is left of the
// budget is refused.
ImportResult<std::vector<std::uint8_t>> read_pack_entry_capped(PackArchive& archive, zip_uint64_t index,
                                                               std::string_view name, std::uint64_t& budget,
                                                               std::uint64_t declared) {
  QV_ASSIGN_OR_RETURN(const OpenFile file, open_member(archive, index));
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
ImportResult<std::vector<std::uint8_t>> read_pack_entry_head(PackArchive& archive, zip_uint64_t index, std::size_t n) {
  QV_ASSIGN_OR_RETURN(const OpenFile file, open_member(archive, index));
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

PackDocumentBrief brief_of(const Document& d) {
  PackDocumentBrief b;
  b.id = d.id;
  b.profile_id = d.profile_id;
  b.doc_type_id = d.doc_type_id;
  b.status = d.status;
  b.number_text = d.number_text;
  b.duplicate_flag = d.duplicate_flag;
  b.original_doc_id = d.original_doc_id;
  if (auto t = compute_totals(d.lines, PricesIncludeTax::No)) b.lines_gross = t->gross;
  if (auto t = compute_totals(d.lines, PricesIncludeTax::Yes)) b.lines_gross_inclusive = t->gross;
  b.lines_over_bound = lines_over_amount_bound(d.lines, PricesIncludeTax::No);
  b.lines_over_bound_inclusive = lines_over_amount_bound(d.lines, PricesIncludeTax::Yes);
  return b;
}

// documents.json read whole: checked one document at a time, with a brief
// of each document kept (the caller keeps the text).
ImportResult<void> read_documents_member(PackContents& c, std::span<const std::uint8_t> b) {
  c.documents.clear();
  bool stopped = false;
  auto read = json::for_each_json_list_element<Document>(
      b,
      [&](Document&& d, json::ElementText text) {
        c.documents.push_back(brief_of(d));
        c.documents.back().text = text;
        return true;
      },
      stopped);
  if (!read) {
    c.documents.clear();
    return unexpected(ImportError::json(read.error()));
  }
  c.documents.shrink_to_fit();
  return {};
}

// How much of documents.json is inflated at a time.
constexpr std::size_t kDocumentsPiece = 256 * 1024;

// Inflates a member in pieces of kDocumentsPiece, handing each to `piece`
// (bool(span): false stops the inflating); answers the bytes inflated, at
// most `declared` plus one (the caller refuses that).
template <class F>
ImportResult<std::uint64_t> inflate_in_pieces(PackArchive& archive, zip_uint64_t index, std::uint64_t declared,
                                              F&& piece) {
  QV_ASSIGN_OR_RETURN(const OpenFile file, open_member(archive, index));
  const std::uint64_t limit = declared + 1;
  std::vector<std::uint8_t> buffer(kDocumentsPiece);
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

// documents.json read in pieces as it is inflated, so that it is never
// held whole: each document is decoded as soon as its text is complete and
// only its brief is kept. The answer is the whole read's for every member:
// a list that does not read in pieces (a malformed one, say) is inflated
// and read whole again, whose answer stands (read errors and the caps come
// before the list's own errors, as they always did).
ImportResult<void> read_documents_in_pieces(PackContents& c, PackArchive& archive, const DirectoryEntry& e,
                                            zip_uint64_t index, std::uint64_t& budget) {
  c.documents.clear();
  auto keep = [&](Document&& d, json::ElementText text) {
    c.documents.push_back(brief_of(d));
    c.documents.back().text = text;
    return true;
  };
  json::JsonListPieces<Document, decltype(keep)&> pieces(keep);
  std::uint64_t inflated = 0;
  QV_ASSIGN_OR_RETURN(const std::uint64_t size,
                      inflate_in_pieces(archive, index, e.size, [&](std::span<const std::uint8_t> b) {
                        inflated += b.size();
                        if (archive.progress()) archive.progress()(std::min(inflated, e.size), e.size);
                        return pieces.feed(b);
                      }));
  // Until the pieces fail the member is inflated to its end (or one byte
  // past its declared size), so its size is known as the whole read knows
  // it.
  if (!pieces.failed()) {
    if (size > e.size) return unexpected(holds_more(e.name));
    if (size > budget) return unexpected(ImportError::refused(pack::total_cap_message(archive.limits())));
    if (pieces.finish()) {
      budget -= size;
      c.documents.shrink_to_fit();
      c.documents_member = PackEntry{index, e.name, size};
      return {};
    }
  }
  // Read whole, a list is held to the cap of one member held whole; one
  // larger that does not read in pieces is refused without its exact fault.
  if (e.size > archive.limits().file_bytes) {
    return unexpected(ImportError::refused(quote_for_message(e.name) + " is not a list of documents this build reads"));
  }
  QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_pack_entry_capped(archive, index, e.name, budget, e.size));
  QV_TRY(read_documents_member(c, bytes));
  c.documents_json = std::move(bytes);
  return {};
}

// Reads a recognised JSON member into its list; false when `name` is none
// of them.
ImportResult<bool> read_json_member(PackContents& c, std::string_view name, std::span<const std::uint8_t> b,
                                    bool& have_manifest) {
  if (name == pack::kManifest) {
    QV_ASSIGN_OR_RETURN(c.manifest, parsed(read_manifest_from_json_bytes(b)));
    have_manifest = true;
  } else if (name == pack::kProfiles) {
    QV_ASSIGN_OR_RETURN(c.profiles, parsed(read_profile_list_from_json_bytes(b)));
  } else if (name == pack::kTypes) {
    QV_ASSIGN_OR_RETURN(c.types, parsed(read_doc_type_list_from_json_bytes(b)));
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
  } else if (name == pack::kDocuments) {
    QV_TRY(read_documents_member(c, b));
  } else if (name == pack::kPayments) {
    QV_ASSIGN_OR_RETURN(c.payments, parsed(read_pack_list_from_json_bytes<Payment>(b)));
  } else if (name == pack::kDocumentParties) {
    QV_ASSIGN_OR_RETURN(c.document_parties, parsed(read_pack_list_from_json_bytes<DocumentParty>(b)));
  } else if (name == pack::kDocumentRecurring) {
    QV_ASSIGN_OR_RETURN(c.document_recurring, parsed(read_pack_list_from_json_bytes<DocumentRecurring>(b)));
  } else if (name == pack::kCheckCodes) {
    QV_ASSIGN_OR_RETURN(c.check_codes, parsed(read_pack_list_from_json_bytes<CheckCodeSecret>(b)));
  } else if (name == pack::kDocumentVoidReasons) {
    QV_ASSIGN_OR_RETURN(c.document_void_reasons, parsed(read_pack_list_from_json_bytes<DocumentVoidReason>(b)));
  } else if (name == pack::kDocumentTotals) {
    QV_ASSIGN_OR_RETURN(c.document_totals, parsed(read_pack_list_from_json_bytes<DocumentTotals>(b)));
  } else {
    return false;
  }
  return true;
}

// The names of all entries in directory order, as libzip decodes them.
ImportResult<std::vector<std::string>> collect_entry_names(PackArchive& archive, zip_uint64_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (zip_uint64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
    if (name == nullptr) {
      return unexpected(ImportError::zip("invalid Zip archive: " + std::string(zip_strerror(archive.get()))));
    }
    names.emplace_back(name);
  }
  return names;
}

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

ImportResult<PackContents> read_pack_file(std::unique_ptr<platform::FileReader> file, const pack::PackLimits& limits,
                                          const PackProgress& progress) {
  auto archive = std::make_shared<PackArchive>(std::move(file), limits);
  archive->set_progress(progress);
  QV_TRY(archive->open());
  const zip_int64_t entries = zip_get_num_entries(archive->get(), 0);
  if (entries < 0) return unexpected(ImportError::zip("invalid Zip archive: no directory"));
  const auto count = static_cast<zip_uint64_t>(entries);
  if (count > limits.entries) return unexpected(ImportError::refused(pack::entries_cap_message(count, limits)));
  QV_ASSIGN_OR_RETURN(std::vector<std::string> names, collect_entry_names(*archive, count));
  for (std::string& name : names) {
    if (pack::is_unsafe_entry_name(name)) return unexpected(ImportError::unsafe_entry_name(name));
    // A repacking tool (bsdtar) writes "./manifest.json": the same member.
    while (name.starts_with("./")) name.erase(0, 2);
  }
  {
    // Of two members with one name only one could count, and which one a
    // zip tool shows is its own choice: the pack is refused instead.
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : names) {
      if (!seen.insert(name).second) {
        return unexpected(ImportError::refused("two members are named " + quote_for_message(name)));
      }
    }
  }

  // The directory alone decides the caps, before a byte is inflated; the
  // reads below still stop at the caps for a directory that lies.
  std::vector<DirectoryEntry> directory;
  directory.reserve(count);
  std::uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < count; ++i) {
    QV_ASSIGN_OR_RETURN(DirectoryEntry e, check_entry(*archive, i));
    e.name = names[i];
    const std::string& name = e.name;
    const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (!folder && (name.starts_with(pack::kAssetsPrefix) || name.starts_with(pack::kPdfsPrefix) ||
                    pack::is_json_member_name(name))) {
      const std::uint64_t cap = pack::member_cap(name, limits);
      if (e.size > cap) return unexpected(ImportError::refused(pack::member_cap_message(name, cap)));
      // A zip bomb declares its true size, far beyond what its compressed
      // bytes could honestly hold; one that lies is stopped as it inflates.
      if (e.deflated && e.size > limits.ratio_floor && e.size / limits.inflation_ratio >= std::max<std::uint64_t>(e.compressed, 1)) {
        return unexpected(ImportError::refused(pack::ratio_cap_message(name, limits)));
      }
      declared += e.size;
      if (declared > limits.total_bytes) return unexpected(ImportError::refused(pack::total_cap_message(limits)));
      if (!e.regular) return unexpected(ImportError::refused(quote_for_message(name) + " is not a regular file"));
    }
    directory.push_back(std::move(e));
  }

  PackContents c;
  bool have_manifest = false;
  std::uint64_t budget = limits.total_bytes;
  const auto keep = [](std::map<std::string, PackEntry>& map, std::string key, PackEntry entry) -> ImportResult<void> {
    const auto [at, fresh] = map.try_emplace(std::move(key), entry);
    if (!fresh) {
      return unexpected(ImportError::refused(quote_for_message(at->second.name) + " and " +
                                             quote_for_message(entry.name) + " are one member"));
    }
    return {};
  };
  for (zip_uint64_t i = 0; i < count; ++i) {
    const DirectoryEntry& e = directory[i];
    const std::string& name = e.name;
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;
    if (name.starts_with(pack::kAssetsPrefix)) {
      // Images are read when the import decodes them.
      const std::string rest = name.substr(pack::kAssetsPrefix.size());
      const auto dot = rest.rfind('.');
      QV_TRY(keep(c.assets, dot == std::string::npos ? rest : rest.substr(0, dot), PackEntry{i, name, e.size}));
    } else if (name.starts_with(pack::kPdfsPrefix)) {
      // A PDF is read whole only when the import writes it; its first bytes
      // tell now whether it is one.
      QV_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> head,
                          read_pack_entry_head(*archive, i, pack::kPdfMagic.size()));
      if (!std::equal(head.begin(), head.end(), pack::kPdfMagic.begin(), pack::kPdfMagic.end())) {
        return unexpected(ImportError::refused(quote_for_message(name) + " is not a PDF"));
      }
      std::string key = name.substr(pack::kPdfsPrefix.size());
      if (key.size() >= 4 && key.ends_with(".pdf")) key.resize(key.size() - 4);
      QV_TRY(keep(c.pdfs, std::move(key), PackEntry{i, name, e.size}));
    } else if (name == pack::kDocuments) {
      QV_TRY(read_documents_in_pieces(c, *archive, e, i, budget));
    } else if (pack::is_json_member_name(name)) {
      QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_pack_entry_capped(*archive, i, name, budget, e.size));
      QV_TRY(read_json_member(c, name, bytes, have_manifest));
    }
  }
  if (!have_manifest) return unexpected(ImportError::no_manifest());
  if (c.manifest.product != pack::kProduct) return unexpected(ImportError::different_product(c.manifest.product));
  if (c.manifest.format > pack::kFormat) return unexpected(ImportError::newer_format(c.manifest.format));
  if (c.manifest.kind != pack::kKindPack) c.check_codes.clear();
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

ImportResult<void> for_each_pack_document(const PackContents& contents,
                                          const std::function<ImportResult<void>(Document&&)>& each) {
  if (contents.documents_member) {
    QV_CHECK(contents.archive != nullptr);
    // Read again from the archive as the first read read it. The checks
    // were made on the briefs that read found, so a document that reads
    // otherwise now (the file changed on disk since) is refused, and the
    // caller's transaction takes back what `each` wrote; what the brief
    // does not hold no check looked at.
    const auto changed = [&] {
      return ImportError::refused(quote_for_message(contents.documents_member->name) +
                                  " changed while the pack was read");
    };
    std::size_t at = 0;
    std::optional<ImportError> failure;
    bool differs = false;
    auto hand = [&](Document&& doc, json::ElementText text) {
      if (at == contents.documents.size()) {
        differs = true;
        return false;
      }
      PackDocumentBrief again = brief_of(doc);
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
    json::JsonListPieces<Document, decltype(hand)&> pieces(hand);
    QV_ASSIGN_OR_RETURN(const std::uint64_t size,
                        inflate_in_pieces(*contents.archive, contents.documents_member->index,
                                          contents.documents_member->size,
                                          [&](std::span<const std::uint8_t> b) { return pieces.feed(b); }));
    if (failure) return unexpected(std::move(*failure));
    if (differs || !pieces.finish() || at != contents.documents.size() || size != contents.documents_member->size) {
      return unexpected(changed());
    }
    return {};
  }
  const std::span<const std::uint8_t> list(contents.documents_json);
  for (const PackDocumentBrief& brief : contents.documents) {
    // The read checked the whole list and found this element there; it
    // cannot fail now but for memory.
    auto doc = json::from_json_bytes<Document>(list.subspan(brief.text.offset, brief.text.size));
    if (!doc) return unexpected(ImportError::json(doc.error()));
    QV_TRY(each(std::move(doc).value()));
  }
  return {};
}

ImportResult<std::vector<std::uint8_t>> read_pack_member(const PackContents& contents, const PackEntry& entry) {
  QV_CHECK(contents.archive != nullptr);
  std::uint64_t budget = entry.size;
  QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_pack_entry_capped(*contents.archive, entry.index, entry.name, budget, entry.size));
  if (bytes.size() != entry.size) {
    return unexpected(
        ImportError::zip("invalid Zip archive: " + entry.name + " does not hold the size its directory declares"));
  }
  return bytes;
}

}  // namespace quorvane
