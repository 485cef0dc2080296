#include "platform/user_verifier.h"

namespace quorvane::platform {

namespace {

// Linux offers no user-consent verification that the program could ask in
// the way Windows Hello is asked, so the PIN stays the only way in.
class NoUserVerifier final : public UserVerifier {
 public:
  bool available() const override { return false; }
  HelloOutcome request(std::string_view) const override { return HelloOutcome::Failed; }
};

}  // namespace

const UserVerifier& user_verifier() {
  static const NoUserVerifier verifier;
  return verifier;
}

}  // namespace quorvane::platform
