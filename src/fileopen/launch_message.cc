/*
 * Turns a launch message into one byte string and back. The writer adds up the full size before it
 * appends the arguments and the working folder, so an oversized message fails early. The reader
 * moves a single cursor through the bytes, so its calls must follow the layout: count, arguments,
 * working folder, end. Both directions apply the same limits on size and argument count.
 */
#include "fileopen/launch_message.h"

#include <cstdint>

#include "fileopen/opened_files.h"

namespace quorvane {

namespace {

constexpr std::string_view kMagic = "QVL1";

// Lowest byte first whatever the machine's own byte order: 258 is stored as 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool u32(std::uint32_t& v) {
    // `at_` never passes the end, so this subtraction cannot wrap.
    if (bytes_.size() - at_ < 4) return false;
    v = 0;
    // The cast through unsigned char keeps a byte such as 0x80 from being sign-extended into the
    // higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }

  bool text(std::string& out) {
    std::uint32_t n = 0;
    // Compares `n` with the bytes left instead of adding it to `at_`, so a huge length cannot
    // overflow the test.
    if (!u32(n) || bytes_.size() - at_ < n) return false;
    out = lossy_text(bytes_.substr(at_, n));
    at_ += n;
    return true;
  }

  bool at_end() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

Result<std::string, LaunchMessageError> write_launch_message(const LaunchMessage& message) {
  if (message.args.empty() || message.args.size() > kMaxLaunchArguments) {
    return unexpected(LaunchMessageError("a launch carries 1 to 4096 arguments"));
  }
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(message.args.size()));
  // Eight bytes are already written, and four more hold the folder's length. One argument "a" with
  // an empty folder gives 8 + 4 + 0 + 4 + 1 = 17.
  std::size_t total = out.size() + 4 + message.cwd.size();
  for (const auto& a : message.args) {
    total += 4 + a.size();
    if (total > kMaxLaunchMessageBytes) {
      return unexpected(LaunchMessageError("a launch message is at most 1 MiB"));
    }
  }
  if (total > kMaxLaunchMessageBytes) return unexpected(LaunchMessageError("a launch message is at most 1 MiB"));
  for (const auto& a : message.args) {
    put_u32(out, static_cast<std::uint32_t>(a.size()));
    out += a;
  }
  put_u32(out, static_cast<std::uint32_t>(message.cwd.size()));
  out += message.cwd;
  return out;
}

Result<LaunchMessage, LaunchMessageError> read_launch_message(std::string_view bytes) {
  if (bytes.size() > kMaxLaunchMessageBytes) return unexpected(LaunchMessageError("over 1 MiB"));
  if (bytes.substr(0, kMagic.size()) != kMagic) return unexpected(LaunchMessageError("not a launch message"));
  Reader r(bytes.substr(kMagic.size()));
  std::uint32_t count = 0;
  if (!r.u32(count)) return unexpected(LaunchMessageError("cut short"));
  if (count == 0 || count > kMaxLaunchArguments) return unexpected(LaunchMessageError("1 to 4096 arguments"));
  LaunchMessage m;
  // Each argument takes at least its 4-byte length, so `count` is bounded by
  // the bytes present before anything is reserved.
  m.args.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string a;
    if (!r.text(a)) return unexpected(LaunchMessageError("cut short"));
    m.args.push_back(std::move(a));
  }
  if (!r.text(m.cwd)) return unexpected(LaunchMessageError("cut short"));
  if (!r.at_end()) return unexpected(LaunchMessageError("bytes after the message"));
  return m;
}

}  // namespace quorvane
