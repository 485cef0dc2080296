/*
 * Builds the message text of pack errors and sorts archive failures into the kinds of ExportError
 * and ImportError. The quoting escapes characters that could garble or disguise a name, and the
 * two archive mappings differ in how they treat a damaged or changed member.
 */
#include "import/errors.h"

#include <cstdio>

#include "util/utf8.h"

namespace quorvane {
namespace {

// Characters shown as an escape: controls, and the invisible format
// characters that could make a name read as another (bidirectional
// overrides, zero-width characters, the byte order mark, separators).
bool unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  if (c >= 0x200b && c <= 0x200f) return true;
  if (c >= 0x2028 && c <= 0x202e) return true;
  if (c >= 0x2060 && c <= 0x2069) return true;
  // U+FFFD must stay in this set: quote_for_message puts it in place of invalid bytes, and the
  // default branch would otherwise copy those raw bytes into the message.
  return c == 0xfeff || c == 0xad || c == 0xfffd;
}

}  // namespace

std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = decode_utf8_char(text, i);
    const char32_t c = ch.valid ? ch.code_point : 0xfffd;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (unprintable(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(text.substr(i, ch.size));
        }
    }
    i += ch.size;
  }
  out += '"';
  return out;
}

ExportError ExportError::archive(const zip::ZipError& e) {
  switch (e.kind()) {
    case zip::ZipError::Kind::File:
      return io(e.file_error());
    case zip::ZipError::Kind::Changed:
      return zip("the stored bytes of " + e.member() + " changed while the pack was written");
    case zip::ZipError::Kind::Archive:
    // Damaged ends as Zip here, whereas ImportError::archive makes it Io.
    case zip::ZipError::Kind::Damaged:
    case zip::ZipError::Kind::Source:
      break;
  }
  return zip(e.text());
}

ImportError ImportError::archive(const zip::ZipError& e) {
  switch (e.kind()) {
    case zip::ZipError::Kind::File:
      return io(e.file_error());
    case zip::ZipError::Kind::Damaged:
      // This picks the string overload of io, so no "(os error N)" is appended as it is for File.
      return io(e.text());
    case zip::ZipError::Kind::Archive:
    case zip::ZipError::Kind::Source:
    case zip::ZipError::Kind::Changed:
      break;
  }
  return zip(e.text());
}

}  // namespace quorvane
