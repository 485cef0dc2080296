#pragma once
// The sample letterhead: a complete, plainly fake setup a new user can try
// the program with. The sample profile has a fixed id, so the first call
// creates it (with its nine English document types, a logo, a signature and
// its signer, a customer, an invoice draft with three lines and a
// certificate draft) and every later call only makes it active again and
// answers the ids anew, showing whatever the user has changed since.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command.h"
#include "db/sqlite.h"
#include "json/json.h"
#include "model/party.h"
#include "model/profile.h"

namespace quorvane {

// The answer of load_sample_letterhead. The two document ids: or null.
struct SampleLetterheadResult {
  std::string profile_id{};
  std::string type_id{};
  std::optional<std::string> document_id = std::nullopt;
  std::optional<std::string> certificate_document_id = std::nullopt;
  bool created = false;

  bool operator==(const SampleLetterheadResult&) const = default;
};

template <>
struct json::Record<SampleLetterheadResult> {
  static constexpr std::string_view name = "SampleLetterheadResult";
  static constexpr auto fields =
      std::make_tuple(json::field("profile_id", &SampleLetterheadResult::profile_id),
                      json::field("type_id", &SampleLetterheadResult::type_id),
                      json::optional_null("document_id", &SampleLetterheadResult::document_id),
                      json::optional_null("certificate_document_id",
                                          &SampleLetterheadResult::certificate_document_id),
                      json::field("created", &SampleLetterheadResult::created));
};

inline constexpr std::string_view kSampleProfileId = "5a3b1e00-0000-4000-8000-000000000046";

// The compiled-in sample pictures, PNG: the logo (280 x 104 px) and the
// signature (240 x 90 px).
std::span<const std::uint8_t> sample_logo_png();
std::span<const std::uint8_t> sample_signature_png();

// The sample records, as they are stored the first time.
Profile sample_profile();
Party sample_customer(std::string id);

// Creates the sample when the profile with the fixed id cannot be read,
// makes it the active profile and answers its invoice type, the first
// invoice and certificate drafts still there, and whether it was created.
// The steps run in one savepoint, so a failed call leaves no half-made
// sample behind. "not found" when
// the sample has no "Invoice" or "Certificate" type to fill, or no
// unarchived type at all. The body of `load_sample_letterhead` ()
// (DbLock::Frame).
CommandResult<SampleLetterheadResult> load_sample_letterhead_body(Connection& db);

}  // namespace quorvane
