#pragma once
// The view of a fixed, synthetic document under a real profile and document
// type: what a layout preview shows before any document of the type exists,
// and what the self-test renders. Reads no database; any thread.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/view.h"
#include "model/address.h"
#include "model/doctype.h"
#include "model/profile.h"

namespace quorvane {

// The sample view for `profile` and `doc_type`, built exactly as a stored
// document's view is: the sample values of DOCUMENT_VALUES (number
// "SAMPLE-001", issue date 2026-01-15, due 2026-02-14, valid until
// 2027-01-15, no supply date, ...), the profile's currency, the title and
// purpose from the type, the party "Acme Trading LLC" and three lines (2 hr at 75.00, 1 session at
// 120.00 less 10 %, 3 pc at 9.00, all at 0 % tax). The prices mean the same
// amounts in every currency: they are scaled to the digits of the profile's
// currency (2 for a code the currency table lacks). The issuer is the
// profile's own letterhead without signer or marks. Never fails.
DocumentView build_sample_document_view(const Profile& profile, const DocType& doc_type);

// The present texts trimmed of Unicode white space at both ends, in order,
// without those that are empty after trimming.
std::vector<std::string> collect_nonempty_trimmed_parts(
    std::span<const std::optional<std::string>> parts);

}  // namespace quorvane
