// The message a second launch hands the running instance comes from another
// process: reading it must never crash, and what it reads must write back
// to the same bytes' meaning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fileopen/launch_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto m = quorvane::read_launch_message(bytes);
  if (!m) return 0;
  auto again = quorvane::write_launch_message(*m);
  // Replacement characters may make the text longer than the bytes were.
  if (!again) return 0;
  auto back = quorvane::read_launch_message(*again);
  if (!back || !(*back == *m)) std::abort();
  return 0;
}
