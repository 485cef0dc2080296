#pragma once
// What the pack's checks need of a PDF, found by reading it whole once:
// whether it opens and ends as a PDF, and the check reference it carries.
// The reading of a pack finds these for every PDF member on threads of
// their own, beside the reading of its lists, so that the check of a book's
// PDFs costs no time of its own (read_pack); the export finds them for each
// stored PDF it writes. Nothing of the bytes is kept.
//
// Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "checkdoc/check_file.h"
#include "import/errors.h"

namespace quorvane {

struct PdfFacts {
  bool begins_as_pdf = false;
  // Ends with its end-of-file marker, followed by line ends at most: a file
  // cut short on the way has none.
  bool complete = false;
  // The check reference the file carries, looked for only when asked, as
  // the key of its profile and number text (check_ref_key): a book's facts
  // are held for every PDF at once, eight bytes each rather than the texts.
  std::optional<std::uint64_t> check_ref;
};

// The key of a check reference naming the document numbered `number_text`
// of profile `profile_id`: the first eight bytes of the SHA-256 of the two
// texts, a zero byte between them.
std::uint64_t check_ref_key(std::string_view profile_id, std::string_view number_text);

// The facts of `bytes`, the check reference looked for when `find_ref`.
// Looking for it may remove zero bytes from `bytes`, in place.
PdfFacts pdf_facts_of(std::vector<std::uint8_t>& bytes, bool find_ref);

// The facts of one PDF member.
struct PackPdfFacts {
  std::uint32_t index = 0;  // the member's in the archive's directory
  PdfFacts facts;
};

// The facts of a pack's PDF members, by directory index, and why any could
// not be read.
class PackPdfFactsList {
 public:
  PackPdfFactsList() = default;
  // `entries` in rising index order.
  PackPdfFactsList(std::vector<PackPdfFacts> entries, std::vector<std::pair<std::uint32_t, ImportError>> unread)
      : entries_(std::move(entries)), unread_(std::move(unread)) {}
  // Those of member `index`; none where the reading found none (a pack
  // read before it asked, or a member it did not reach).
  const PdfFacts* find(std::uint64_t index) const;
  // Why member `index` could not be read; none where it was.
  const ImportError* unread(std::uint64_t index) const;

 private:
  std::vector<PackPdfFacts> entries_;
  std::vector<std::pair<std::uint32_t, ImportError>> unread_;
};

}  // namespace quorvane
