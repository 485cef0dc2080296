#include "util/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string hex(const Sha256Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : d) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

// Every engine this CPU can run: libsodium's always, the CPU's where it has
// the extensions (this test prints which ran).
std::vector<Sha256Engine> engines() {
  std::vector<Sha256Engine> out{Sha256Engine::libsodium};
  if (sha256_cpu_available()) out.push_back(Sha256Engine::cpu);
  return out;
}

TEST(Sha256, KnownDigests) {
  ::testing::Test::RecordProperty("cpu_extensions", sha256_cpu_available() ? "yes" : "no");
  struct Case {
    std::string input;
    std::string_view digest;
  };
  // FIPS 180-2's examples (one block, two blocks, a million bytes) and the
  // empty input.
  const Case cases[] = {
      {.input = "", .digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {.input = "abc", .digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {.input = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       .digest = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {.input = std::string(1'000'000, 'a'),
       .digest = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_hex(bytes_of(c.input)), c.digest) << c.input.size() << " bytes";
    for (const Sha256Engine e : engines()) {
      EXPECT_EQ(hex(sha256(bytes_of(c.input), e)), c.digest) << c.input.size() << " bytes, engine " << int(e);
    }
  }
}

// The padding's edges (55 bytes still fit the length in the last block, 56
// do not) and whole blocks, whole and fed in random pieces, and random
// lengths and contents: the CPU's rounds must give libsodium's digest.
TEST(Sha256, TheCpuRoundsGiveLibsodiumsDigest) {
  std::mt19937_64 random(20261218);
  const auto random_bytes = [&](std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(random());
    return out;
  };
  std::vector<std::size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 24 * 1024, (1 << 20) + 3};
  for (int i = 0; i < 2000; ++i) lengths.push_back(random() % 4096);
  for (const std::size_t n : lengths) {
    const std::vector<std::uint8_t> input = random_bytes(n);
    const Sha256Digest expected = sha256(input, Sha256Engine::libsodium);
    EXPECT_EQ(sha256(input), expected) << n << " bytes";
    for (const Sha256Engine e : engines()) {
      EXPECT_EQ(sha256(input, e), expected) << n << " bytes, engine " << int(e);
      Sha256 pieces(e);
      std::size_t at = 0;
      while (at < n) {
        const std::size_t take = std::min<std::size_t>(n - at, random() % 150);
        pieces.update(std::span(input).subspan(at, take));
        at += take;
      }
      EXPECT_EQ(pieces.finish(), expected) << n << " bytes in pieces, engine " << int(e);
    }
  }
}

}  // namespace
}  // namespace quorvane
