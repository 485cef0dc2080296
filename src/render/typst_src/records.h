#pragma once
// The document information that document markup writes into the PDF.

#include <optional>
#include <string>
#include <vector>

#include "model/mark_images.h"

namespace quorvane {

// The document information of the PDF. Issuing puts the number text in
// `title`, "Quorvane" and the check reference in `keywords`, and the printed
// check code; a preview passes only the check code.
struct PdfDocumentInfo {
  std::vector<std::string> keywords{};
  std::optional<std::string> title{};
  std::optional<std::string> check_code{};

  bool operator==(const PdfDocumentInfo&) const = default;
};

}  // namespace quorvane
