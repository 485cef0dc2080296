# Writes a C++ source that holds the bytes of the translation tables, so the
# program carries them and never reads them from disk.
#   cmake -DROOT=<source root> -DFILES="a.json|b.json" -DOUTPUT=<file.cc> -P embed.cmake
# FILES are paths relative to ROOT; each is looked up by that path.

string(REPLACE "|" ";" files "${FILES}")
set(body "")
set(entries "")
set(index 0)
foreach(rel IN LISTS files)
  file(READ "${ROOT}/${rel}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A trailing zero keeps the array non-empty for an empty file.
  string(APPEND body "constexpr unsigned char kTable${index}[] = {${bytes}0x00};\n")
  string(APPEND entries "    {\"${rel}\", kTable${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time from the translation tables; do not edit.
#include \"i18n/embedded.h\"

#include <cstddef>

namespace quorvane {
namespace {

${body}
struct Entry {
  std::string_view path;
  const unsigned char* bytes;
  std::size_t size;
};

constexpr Entry kEntries[] = {
${entries}};

}  // namespace

std::optional<std::string_view> embedded_table(std::string_view path) {
  for (const auto& e : kEntries) {
    if (e.path == path) return std::string_view(reinterpret_cast<const char*>(e.bytes), e.size);
  }
  return std::nullopt;
}

}  // namespace quorvane
")

# Rewrite only on change so that dependent objects are not rebuilt needlessly.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
