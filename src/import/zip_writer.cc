// The archive writer: libzip writes into a FileWriter through a source of
// ours, and reads each blob member from the database through another, only
// when its turn comes.

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "import/pack_format.h"

namespace quorvane {
namespace {

// The MS-DOS date and time of every member: 1980-01-01 00:00:00. Given as
// DOS words, since libzip's mtime setter goes through the local time zone.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = 0x0021;
// A regular file its owner alone may read and write: a pack holds the
// check-code secrets, and unzip gives each file the mode it carries (else
// 0666 less the umask).
constexpr zip_uint32_t kMemberAttributes = 0100600u << 16;

// What went wrong below libzip, kept so that the answer names the cause
// rather than libzip's summary of it.
struct Failure {
  std::optional<ExportError> error;
};

// The bytes of members handed to libzip so far, told to the caller.
struct Written {
  const PackProgress& progress;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  void add(std::uint64_t n) {
    done += n;
    if (progress && n > 0) progress(std::min(done, total), total);
  }
};

// The archive being written: libzip sees a new, empty, writable source.
// Writes are gathered into a buffer and handed on at their offset.
class ArchiveSink {
 public:
  ArchiveSink(platform::FileWriter& out, Failure& failure) : out_(out), failure_(failure) {
    zip_error_init(&error_);
  }
  ~ArchiveSink() { zip_error_fini(&error_); }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<ArchiveSink*>(user)->handle(data, len, cmd);
  }

 private:
  zip_int64_t fail(int zip_code) {
    zip_error_set(&error_, zip_code, 0);
    return -1;
  }

  bool flush() {
    if (buffer_.empty()) return true;
    auto wrote = out_.write_at(buffer_start_, buffer_);
    if (!wrote) {
      if (!failure_.error) failure_.error = ExportError::io(wrote.error());
      return false;
    }
    buffer_start_ += buffer_.size();
    buffer_.clear();
    return true;
  }

  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_REMOVE, -1);
      case ZIP_SOURCE_STAT:
        // Nothing is there yet (libzip's sign is a read error with
        // ENOENT): it starts a new archive.
        zip_error_set(&error_, ZIP_ER_READ, ENOENT);
        return -1;
      case ZIP_SOURCE_BEGIN_WRITE:
        pos_ = 0;
        size_ = 0;
        buffer_start_ = 0;
        buffer_.clear();
        return 0;
      case ZIP_SOURCE_WRITE: {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (pos_ != buffer_start_ + buffer_.size()) {
          if (!flush()) return fail(ZIP_ER_WRITE);
          buffer_start_ = pos_;
        }
        buffer_.insert(buffer_.end(), bytes, bytes + len);
        pos_ += len;
        size_ = std::max(size_, pos_);
        if (buffer_.size() >= kBufferBytes && !flush()) return fail(ZIP_ER_WRITE);
        return static_cast<zip_int64_t>(len);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t at = zip_source_seek_compute_offset(pos_, size_, data, len, &error_);
        if (at < 0) return -1;
        if (!flush()) return fail(ZIP_ER_WRITE);
        pos_ = static_cast<std::uint64_t>(at);
        buffer_start_ = pos_;
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(pos_);
      case ZIP_SOURCE_COMMIT_WRITE:
        return flush() ? 0 : fail(ZIP_ER_WRITE);
      case ZIP_SOURCE_ROLLBACK_WRITE:
        buffer_.clear();
        return 0;
      case ZIP_SOURCE_REMOVE:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      default:
        return fail(ZIP_ER_OPNOTSUPP);
    }
  }

  static constexpr std::size_t kBufferBytes = 256 * 1024;
  platform::FileWriter& out_;
  Failure& failure_;
  zip_error_t error_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_start_ = 0;
  std::uint64_t pos_ = 0;
  std::uint64_t size_ = 0;
};

// One member's bytes: JSON made beforehand, JSON made piece by piece as
// libzip reads it, or a blob read from the database when libzip opens the
// member and dropped when it closes it.
class MemberSource {
 public:
  MemberSource(Connection& db, const PackMember& member, Failure& failure, Written& written)
      : db_(db), member_(member), failure_(failure), written_(written) {
    zip_error_init(&error_);
  }
  ~MemberSource() { zip_error_fini(&error_); }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<MemberSource*>(user)->handle(data, len, cmd);
  }

 private:
  zip_int64_t fail(int zip_code) {
    zip_error_set(&error_, zip_code, 0);
    return -1;
  }

  std::span<const std::uint8_t> bytes() const {
    if (member_.blob) return blob_;
    return {reinterpret_cast<const std::uint8_t*>(member_.bytes.data()), member_.bytes.size()};
  }

  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
      case ZIP_SOURCE_OPEN:
        pos_ = 0;
        if (member_.stream) {
          piece_.clear();
          made_ = 0;
          done_ = false;
          if (auto opened = member_.stream->open(); !opened) {
            if (!failure_.error) failure_.error = opened.error();
            return fail(ZIP_ER_READ);
          }
        } else if (member_.blob) {
          auto read = read_pack_blob(db_, *member_.blob);
          if (!read) {
            if (!failure_.error) failure_.error = ExportError::db(read.error());
            return fail(ZIP_ER_READ);
          }
          blob_ = std::move(read).value();
          // The size went into the checks before writing; the database
          // lock keeps it, so a change is a fault, not a race.
          if (blob_.size() != member_.size) {
            if (!failure_.error) failure_.error = ExportError::zip(changed_text());
            return fail(ZIP_ER_INCONS);
          }
        }
        return 0;
      case ZIP_SOURCE_READ: {
        if (member_.stream) {
          const zip_int64_t n = read_stream(static_cast<std::uint8_t*>(data), len);
          if (n > 0) written_.add(static_cast<std::uint64_t>(n));
          return n;
        }
        const auto all = bytes();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, all.size() - pos_));
        if (n > 0) std::memcpy(data, all.data() + pos_, n);
        pos_ += n;
        written_.add(n);
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        blob_.clear();
        blob_.shrink_to_fit();
        if (member_.stream) {
          member_.stream->close();
          piece_.clear();
          piece_.shrink_to_fit();
        }
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = member_.size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        return 0;
      default:
        return fail(ZIP_ER_OPNOTSUPP);
    }
  }

  // Hands libzip the next bytes of a streamed member, asking the stream
  // for pieces as they are used up. The bytes made must add up to the
  // size counted beforehand, which the checks and the directory took.
  zip_int64_t read_stream(std::uint8_t* data, zip_uint64_t len) {
    while (pos_ == piece_.size() && !done_) {
      piece_.clear();
      pos_ = 0;
      auto more = member_.stream->next(piece_);
      if (!more) {
        if (!failure_.error) failure_.error = more.error();
        return fail(ZIP_ER_READ);
      }
      done_ = !*more;
      made_ += piece_.size();
      if (made_ > member_.size || (done_ && made_ != member_.size)) {
        if (!failure_.error) failure_.error = ExportError::zip(changed_text());
        return fail(ZIP_ER_INCONS);
      }
    }
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), piece_.size() - pos_);
    if (n > 0) std::memcpy(data, piece_.data() + pos_, n);
    pos_ += n;
    return static_cast<zip_int64_t>(n);
  }

  std::string changed_text() const {
    return "the stored bytes of " + member_.name + " changed while the pack was written";
  }

  Connection& db_;
  const PackMember& member_;
  Failure& failure_;
  Written& written_;
  zip_error_t error_;
  std::vector<std::uint8_t> blob_;
  std::string piece_;        // a streamed member's current piece
  std::uint64_t made_ = 0;   // its bytes made so far
  bool done_ = false;
  std::size_t pos_ = 0;      // within the blob, the JSON or the piece
};

std::string zip_text(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

}  // namespace

ExportResultOf<void> zip_pack_entries(Connection& db, std::span<const PackMember> members,
                                      platform::FileWriter& out, const PackProgress& progress) {
  Failure failure;
  Written written{progress};
  for (const PackMember& m : members) written.total += m.size;
  ArchiveSink sink(out, failure);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_function_create(&ArchiveSink::callback, &sink, &error);
  if (target == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return unexpected(ExportError::zip(std::move(text)));
  }
  zip_t* za = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (za == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(target);
    return unexpected(ExportError::zip(std::move(text)));
  }
  zip_error_fini(&error);
  // libzip owns `target` from here; zip_discard frees it.
  std::vector<std::unique_ptr<MemberSource>> sources;
  sources.reserve(members.size());
  const auto give_up = [&](ExportError e) -> ExportResultOf<void> {
    zip_discard(za);
    return unexpected(failure.error ? *failure.error : std::move(e));
  };
  for (const PackMember& member : members) {
    sources.push_back(std::make_unique<MemberSource>(db, member, failure, written));
    zip_source_t* src = zip_source_function(za, &MemberSource::callback, sources.back().get());
    if (src == nullptr) return give_up(ExportError::zip(zip_text(za)));
    if (zip_name_locate(za, member.name.c_str(), ZIP_FL_ENC_RAW) >= 0) {
      zip_source_free(src);
      return give_up(ExportError::duplicate_member(member.name));
    }
    const zip_int64_t index = zip_file_add(za, member.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      return give_up(ExportError::zip(zip_text(za)));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za, i, ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kMemberAttributes) != 0) {
      return give_up(ExportError::zip(zip_text(za)));
    }
  }
  if (zip_close(za) != 0) return give_up(ExportError::zip(zip_text(za)));
  if (failure.error) return unexpected(*failure.error);
  return {};
}

}  // namespace quorvane
