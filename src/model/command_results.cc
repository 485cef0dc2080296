/*
 * Turns command answers into compact JSON text. The two answers that hold a file path are written
 * member by member, because the path must first pass the UTF-8 check; when it fails, the error is
 * returned in place of any JSON. The range summary and the sweep go through the generic writer,
 * driven by their Record declarations, and return plain strings.
 */
#include "model/command_results.h"

namespace quorvane {

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t n;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;  // a continuation byte, an overlong lead (C0, C1) or F5..FF
    }
    // The lead byte counts too, so n trailing bytes need more than n left: E2 82 at the end has 2
    // left with n = 2 and is refused before p[2] is read.
    if (static_cast<std::size_t>(end - p) <= n) return false;
    for (std::size_t i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF, which the lead byte alone lets
    // through: E0 80 80 gives cp 0, ED A0 80 gives D800.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += n + 1;
  }
  return true;
}

json::JsonResult<std::string> path_json_text(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!is_valid_utf8(text))
    return unexpected(json::JsonError{"path contains invalid UTF-8 characters"});
  return text;
}

json::JsonResult<std::string> write_issue_result_json(const IssueResult& r) {
  QV_ASSIGN_OR_RETURN(const std::string path, path_json_text(r.pdf_path));
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("document");
  json::write(w, r.document);
  w.key("pdf_path");
  w.string(path);
  w.key("warnings");
  json::write(w, r.warnings);
  if (r.folder_warning) {
    w.key("folder_warning");
    w.string(*r.folder_warning);
  }
  w.end_object();
  return out;
}

json::JsonResult<std::string> write_register_result_json(const RegisterResult& r) {
  QV_ASSIGN_OR_RETURN(const std::string path, path_json_text(r.path));
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("path");
  w.string(path);
  w.key("issued");
  w.uint64(r.issued);
  w.key("voided");
  w.uint64(r.voided);
  w.key("gaps");
  w.uint64(r.gaps);
  w.end_object();
  return out;
}

std::string write_range_summary_json(const RangeSummary& r) { return json::to_json(r); }

std::string write_sweep_result_json(const SweepResult& r) { return json::to_json(r); }

}  // namespace quorvane
