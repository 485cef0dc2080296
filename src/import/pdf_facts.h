#pragma once
// What the pack's checks need of a PDF, found by reading it whole once:
// whether it opens and ends as a PDF, and the check reference it carries.
// The reading of a pack finds these for every PDF member on a thread of
// its own, beside the reading of its lists, so that the check of a book's
// PDFs costs no time of its own (read_pack); the export finds them for each
// stored PDF it writes. Nothing of the bytes is kept.
//
// Plain values; any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "checkdoc/check_file.h"
#include "import/errors.h"

namespace quorvane {

struct PdfFacts {
  bool begins_as_pdf = false;
  // Ends with its end-of-file marker, followed by line ends at most: a file
  // cut short on the way has none.
  bool complete = false;
  // The check reference the file carries, looked for only when asked.
  std::optional<FoundCheckRef> check_ref;
};

// The facts of `bytes`, the check reference looked for when `find_ref`.
// Looking for it may remove zero bytes from `bytes`, in place.
PdfFacts pdf_facts_of(std::vector<std::uint8_t>& bytes, bool find_ref);

// The facts of one PDF member, or why it could not be read.
struct PackPdfFacts {
  std::uint64_t index = 0;  // the member's in the archive's directory
  std::optional<PdfFacts> facts;
  std::optional<ImportError> unread;
};

// The facts of a pack's PDF members, by directory index.
class PackPdfFactsList {
 public:
  // Entries in rising index order.
  explicit PackPdfFactsList(std::vector<PackPdfFacts> entries = {}) : entries_(std::move(entries)) {}
  // Those of member `index`; none where the reading found none (a pack
  // read before it asked, or a member it did not reach).
  const PackPdfFacts* find(std::uint64_t index) const;

 private:
  std::vector<PackPdfFacts> entries_;
};

}  // namespace quorvane
