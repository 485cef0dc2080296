#include "zip/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvane::zip {

std::uint32_t crc32_bytewise(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // zlib counts in 32 bits: a longer span goes in pieces.
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(n)));
    bytes = bytes.subspan(n);
  }
  return crc;
}

#if defined(__x86_64__)
namespace {

[[gnu::target("pclmul,sse4.1")]] inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `x` carried forward by the distance that `k` stands for, onto `next`.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// The sum of whole 64-byte blocks, folding four 128-bit lanes forward by
// carry-less multiplication and reducing the last one (Barrett), after the
// method of Gopal and others, "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ Instruction" (Intel, 2009), for the reflected polynomial
// 0xEDB88320. `crc` and the answer are the inverted register, as the
// folding takes it; `size` is a multiple of 16, at least 64.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t fold_blocks(const std::uint8_t* at, std::size_t size,
                                                             std::uint32_t crc) {
  // x^(4*128+64) and x^(4*128) mod P, then x^(128+64) and x^128, x^64, and
  // P itself with the Barrett constant, each bit-reflected.
  alignas(16) static constexpr std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static constexpr std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static constexpr std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static constexpr std::uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_xor_si128(load(at), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(at + 16);
  __m128i x3 = load(at + 32);
  __m128i x4 = load(at + 48);
  at += 64;
  size -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  while (size >= 64) {
    x1 = fold(x1, k, load(at));
    x2 = fold(x2, k, load(at + 16));
    x3 = fold(x3, k, load(at + 32));
    x4 = fold(x4, k, load(at + 48));
    at += 64;
    size -= 64;
  }
  // The four lanes into one, then the 16-byte blocks left.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = fold(x1, k, x2);
  x1 = fold(x1, k, x3);
  x1 = fold(x1, k, x4);
  while (size >= 16) {
    x1 = fold(x1, k, load(at));
    at += 16;
    size -= 16;
  }
  // 128 bits to 64, then to 32 by Barrett reduction.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00), _mm_srli_si128(x, 4));
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x10), low32);
  t = _mm_clmulepi64_si128(t, k, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool has_clmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

}  // namespace
#endif

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__)
  if (bytes.size() >= 64 && has_clmul()) {
    const std::size_t whole = bytes.size() & ~std::size_t{15};
    crc = ~fold_blocks(bytes.data(), whole, ~crc);
    bytes = bytes.subspan(whole);
  }
#endif
  return crc32_bytewise(crc, bytes);
}

}  // namespace quorvane::zip
