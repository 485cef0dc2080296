/*
 * Computes SHA-256 with the processor's SHA instructions or with libsodium, as chosen once in the
 * constructor. On the processor path update() compresses whole blocks straight from the input and
 * keeps the remainder, under 64 bytes, in `pending`; `length` counts all bytes and, modulo 64,
 * tells how many are pending. finish() pads that remainder and writes out the digest. It does not
 * set the state up again, so each object hashes one message.
 */
#include "util/sha256.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QV_SHA256_X86 1
#endif

#include "util/hex.h"

namespace quorvane {
namespace {

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#ifdef QV_SHA256_X86

// Aligned to 16 bytes because _mm_load_si128 reads four constants at a time and faults on an
// unaligned address.
alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Asks for the same three features that compress_cpu is compiled for; running it without one of
// them would be an illegal instruction. A CPUID leaf the processor lacks counts as no support.
bool detect_cpu() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}

// Runs the compression function over `blocks` whole 64-byte blocks. The
// state is kept in the two registers the SHA instructions work on (ABEF
// and CDGH); each pass of the loop does four rounds, and the message
// schedule lives in four registers that are refilled in turn.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_cpu(std::array<std::uint32_t, 8>& h,
                                                               const std::uint8_t* data, std::size_t blocks) {
  // SHA-256 reads message words high byte first, while x86 loads them low byte first: this mask
  // turns bytes 00 01 02 03 into the word 0x00010203.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4]));
  // Lanes are named from the highest down: loading puts a in the lowest, so tmp starts as DCBA and
  // 0xB1 swaps each pair.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

  for (; blocks > 0; --blocks, data += 64) {
    // Kept because the state from before the 64 rounds is added to their result.
    const __m128i abef = state0, cdgh = state1;
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
    }
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      __m128i msg = _mm_add_epi32(w[i % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * i])));
      // Does two rounds with the two low words of msg. The old state0 then serves as CDGH, so the
      // registers swap roles instead of being moved, and the second call below swaps them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      // Words 16 to 63: finished two groups ahead of their rounds, begun
      // three ahead.
      if (i >= 3 && i < 15) {
        __m128i& next = w[(i + 1) % 4];
        // Adds the words seven places back. At i = 3, w[0] becomes words 16 to 19, and the shifted
        // pair supplies words 9 to 12.
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[i % 4], w[(i + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, w[i % 4]);
      }
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      // Starts the next refill of a register whose rounds are done: at i = 1, words 0 to 3 begin
      // to turn into 16 to 19. It must stay below the block above, which still reads this register
      // unchanged.
      if (i >= 1 && i < 13) w[(i + 3) % 4] = _mm_sha256msg1_epu32(w[(i + 3) % 4], w[i % 4]);
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }

  // Undoes the rearrangement from the start, so that h again holds a to h in plain order.
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), state1);
}

#else

bool detect_cpu() { return false; }
// Lets update() and finish() compile here; use_cpu does not choose this path when detect_cpu
// answers false.
void compress_cpu(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t) { std::abort(); }

#endif

// `fastest` falls back to libsodium quietly, whereas `cpu` aborts when the instructions are
// missing.
bool use_cpu(Sha256Engine engine) {
  switch (engine) {
    case Sha256Engine::fastest:
      return sha256_cpu_available();
    case Sha256Engine::cpu:
      if (!sha256_cpu_available()) std::abort();
      return true;
    case Sha256Engine::libsodium:
      return false;
  }
  std::abort();
}

}  // namespace

bool sha256_cpu_available() {
  // A local static, so detection runs once, even when several threads ask first together.
  static const bool available = detect_cpu();
  return available;
}

Sha256::Sha256(Sha256Engine engine) : cpu_(use_cpu(engine)) {
  if (cpu_) {
    cpu_state_ = CpuState{.h = kInitial, .length = 0, .pending = {}};
  } else {
    sodium_state_ = {};
    crypto_hash_sha256_init(&sodium_state_);
  }
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (!cpu_) {
    crypto_hash_sha256_update(&sodium_state_, bytes.data(), bytes.size());
    return;
  }
  CpuState& s = cpu_state_;
  // Taken before length grows. With 36 bytes pending and 50 arriving, 28 complete the block and 22
  // become the new pending bytes.
  std::size_t held = static_cast<std::size_t>(s.length % 64);
  s.length += bytes.size();
  if (held > 0) {
    const std::size_t take = std::min(bytes.size(), 64 - held);
    std::memcpy(s.pending.data() + held, bytes.data(), take);
    bytes = bytes.subspan(take);
    // The block is still short, and compressing it now would hash stale bytes.
    if (held + take < 64) return;
    compress_cpu(s.h, s.pending.data(), 1);
  }
  const std::size_t whole = bytes.size() / 64;
  if (whole > 0) compress_cpu(s.h, bytes.data(), whole);
  const std::size_t rest = bytes.size() % 64;
  if (rest > 0) std::memcpy(s.pending.data(), bytes.data() + 64 * whole, rest);
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  if (!cpu_) {
    crypto_hash_sha256_final(&sodium_state_, out.data());
    return out;
  }
  CpuState& s = cpu_state_;
  const std::uint64_t bits = s.length * 8;
  // The padding: a one bit, zeros up to 8 bytes short of a block's end (a
  // second block when fewer than 9 bytes are left), the length in bits.
  std::array<std::uint8_t, 128> tail{};
  const std::size_t held = static_cast<std::size_t>(s.length % 64);
  std::memcpy(tail.data(), s.pending.data(), held);
  tail[held] = 0x80;
  // Nine bytes are the 0x80 marker and the length: 55 held bytes fit one block, 56 need two.
  const std::size_t blocks = held + 9 <= 64 ? 1 : 2;
  // Written backwards from the block's end, giving high byte first: a 3-byte message puts 24 in
  // the last byte.
  for (int i = 0; i < 8; ++i) tail[64 * blocks - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compress_cpu(s.h, tail.data(), blocks);
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(s.h[i] >> (24 - 8 * j));
  }
  return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes, Sha256Engine engine) {
  Sha256 hash(engine);
  hash.update(bytes);
  return hash.finish();
}

std::string digest_hex(const Sha256Digest& digest) { return hex_lower(digest); }

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return digest_hex(sha256(bytes)); }

}  // namespace quorvane
