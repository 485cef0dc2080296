#pragma once
// SHA-256, the one way this program hashes bytes: stored PDFs, the fonts it
// checks, the page's script digests.
//
// On a CPU with the x86 SHA extensions the rounds run on them (a check of
// the CPU once per process); elsewhere libsodium computes the digest. Both
// give the same digest for every input. The extensions matter because an
// import hashes every PDF it stores, and libsodium's portable rounds cost
// several times the rest of handling a small PDF. bench/sha256_bench keeps
// the question open: when last run, libsodium took 3 times as long as the
// extensions over 64 bytes and 6 times as long from 64 KiB to 100 MiB (a
// 100 MiB file checked: about 1.7 GB/s against 0.3), so the rounds stay
// ours where the CPU has them.
//
// Pure functions; any thread. A Sha256 object is used by one thread.

#include <sodium/crypto_hash_sha256.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quorvane {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Which rounds compute a digest: the CPU's extensions, or libsodium's.
// `fastest` is the CPU's where it has them.
enum class Sha256Engine { fastest, cpu, libsodium };

// Whether this CPU has the SHA extensions (and the SSE4.1 they are used
// with).
bool sha256_cpu_available();

// A digest fed in pieces.
class Sha256 {
 public:
  // `engine` cpu on a CPU without the extensions is a programming error.
  explicit Sha256(Sha256Engine engine = Sha256Engine::fastest);

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed; the object is spent afterwards.
  Sha256Digest finish();

 private:
  struct CpuState {
    std::array<std::uint32_t, 8> h;
    std::uint64_t length;  // bytes fed
    std::array<std::uint8_t, 64> pending;
  };
  bool cpu_ = false;
  union {
    CpuState cpu_state_;
    crypto_hash_sha256_state sodium_state_;
  };
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes, Sha256Engine engine = Sha256Engine::fastest);
// A digest as 64 lower-case hexadecimal digits.
std::string digest_hex(const Sha256Digest& digest);
// digest_hex(sha256(bytes)).
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace quorvane
