#pragma once
// The issuer's images a document page shows (logo, stamp, signature) as
// typesetting receives them: the typesetting-world paths under which their
// bytes are registered. Plain values; any thread.

#include <optional>
#include <string>

#include "model/signer_snap.h"

namespace quorvane {

// The mark assets and the signer chosen for one document.
struct IssueMarks {
  std::optional<std::string> logo{};       // asset ids
  std::optional<std::string> stamp{};
  std::optional<std::string> signature{};
  std::optional<SignerSnap> signer{};

  bool operator==(const IssueMarks&) const = default;
};

// The images handed to typesetting: each the world path of a registered
// image ("/assets/{id}-{variant}.{ext}"), absent when the document has none.
struct MarkImages {
  std::optional<std::string> logo{};
  std::optional<std::string> stamp{};
  std::optional<std::string> signature{};
  // True when a missing image is left out; false draws a grey placeholder in
  // its place. Issuing and previews set it; only the self-test's sample
  // render leaves it false.
  bool no_placeholders = false;

  bool operator==(const MarkImages&) const = default;
};

}  // namespace quorvane
