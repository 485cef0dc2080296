#pragma once
// Why reading or writing an archive failed: its kind, and the text a user
// reads, which the callers pass on unchanged.
//
// Plain values; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "util/result.h"

namespace quorvane::zip {

class ZipError {
 public:
  enum class Kind : std::uint8_t {
    Archive,  // the archive breaks the format, or asks for what this code does not do
    File,     // the file's own failure, as the platform reports it
    Damaged,  // a member's bytes do not inflate, or do not match their CRC-32
    Source,   // a member's source failed; the source keeps why
    Changed,  // a member's source gave other bytes than the size it declared
  };

  // "invalid Zip archive: {detail}".
  static ZipError invalid(std::string_view detail) { return archive("invalid Zip archive: " + std::string(detail)); }
  // "unsupported Zip archive: {detail}".
  static ZipError unsupported(std::string_view detail) {
    return archive("unsupported Zip archive: " + std::string(detail));
  }
  // "compression method not supported: method {method} of {name}".
  static ZipError method(std::uint16_t method, std::string_view name) {
    return archive("compression method not supported: method " + std::to_string(method) + " of " +
                   std::string(name));
  }
  // A second member of a name the archive already holds.
  static ZipError duplicate(std::string_view name) { return invalid("Duplicate filename: " + std::string(name)); }
  // A fault of the archive, in words of its own.
  static ZipError archive(std::string text) { return {Kind::Archive, std::move(text), {}, {}}; }
  static ZipError file(platform::FileError e) { return {Kind::File, e.text(), std::move(e), {}}; }
  // "{name}: {what}".
  static ZipError damaged(std::string_view name, std::string_view what) {
    return {Kind::Damaged, std::string(name) + ": " + std::string(what), {}, std::string(name)};
  }
  static ZipError source() { return {Kind::Source, "the bytes of a member could not be read", {}, {}}; }
  static ZipError changed(std::string_view name) {
    return {Kind::Changed, "the bytes of " + std::string(name) + " changed while the archive was written", {},
            std::string(name)};
  }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The platform's error, for File.
  const platform::FileError& file_error() const { return file_; }
  // The member concerned, for Damaged and Changed.
  const std::string& member() const { return member_; }

 private:
  ZipError(Kind kind, std::string text, platform::FileError file, std::string member)
      : kind_(kind), text_(std::move(text)), file_(std::move(file)), member_(std::move(member)) {}
  Kind kind_;
  std::string text_;
  platform::FileError file_;
  std::string member_;
};

template <class T>
using ZipResult = Result<T, ZipError>;

}  // namespace quorvane::zip
