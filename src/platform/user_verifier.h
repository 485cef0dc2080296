#pragma once
// Asking the operating system to confirm that the person at the machine is
// its user (Windows Hello on Windows). The PIN lock uses it to unlock and to
// replace a forgotten PIN.
//
// Both calls may wait for the system and, for request, for the user, so
// they run on threads of the blocking pool and never under the database
// mutex. Implementations are safe to call from any thread.

#include <cstdint>
#include <string_view>

namespace quorvane::platform {

// The answer of one verification request.
enum class HelloOutcome : std::uint8_t {
  Verified,     // the system confirmed the user
  Canceled,     // the user dismissed the prompt
  NotVerified,  // the system answered, but did not confirm the user
  Failed,       // the request was not made or did not complete
};

class UserVerifier {
 public:
  virtual ~UserVerifier() = default;

  // True only when the system can verify the user now. Never fails: any
  // failure of the system is false.
  virtual bool available() const = 0;

  // Shows the system's prompt with `prompt` as its text and waits for the
  // answer. Never fails: a failure of the system is Failed.
  virtual HelloOutcome request(std::string_view prompt) const = 0;
};

// The platform's verifier, for the whole process. On Linux there is none:
// it is never available, and a request answers Failed without a prompt.
const UserVerifier& user_verifier();

}  // namespace quorvane::platform
