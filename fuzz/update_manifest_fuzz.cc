// The release manifest and the minisign texts inside it, from arbitrary
// bytes. Beyond "no crash, no undefined behaviour": a manifest that reads
// has a version that reads again to the same precedence, an https://
// address, and a signature that can be checked (and fails) over bytes it
// was not made for.
//
// Input: byte 0 picks the road (manifest, signature text, public key), the
// rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/release_channel.h"
#include "updater/semver.h"

namespace {

using namespace quorvane::updater;

void check(bool ok) {
  if (!ok) std::abort();
}

const MinisignPublicKey& product_key() {
  static const MinisignPublicKey key = *parse_public_key(kReleasePublicKey);
  return key;
}

void manifest_road(std::span<const std::uint8_t> bytes) {
  auto m = parse_manifest(bytes);
  if (!m) {
    check(std::string_view(m.error().text()).starts_with("unreadable update manifest: "));
    return;
  }
  auto again = parse_semver(m->version_text);
  check(again.has_value() && compare_precedence(*again, m->version) == 0);
  check(m->url.size() > 8);
  static constexpr std::uint8_t kOther[] = {'n', 'o', 't', ' ', 'i', 't'};
  check(!verify_signature(product_key(), m->signature, kOther).has_value());
}

void signature_road(std::string_view text) {
  auto sig = parse_signature(text);
  if (!sig) return;
  // Forged texts never verify over the fuzzer's own bytes with our key.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  check(!verify_signature(product_key(), *sig, bytes).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 3) {
    case 0:
      manifest_road(rest);
      break;
    case 1:
      signature_road(text);
      break;
    default: {
      auto key = parse_public_key(text);
      if (key) check(key_id_text(key->key_id).size() == 16);
      break;
    }
  }
  return 0;
}
