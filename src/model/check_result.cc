/*
 * Turns the results of checks into JSON objects. For file and code checks the verdict comes first
 * and decides which other member follows, while the issued PDF check is encoded whole by the
 * generic encoder.
 */
#include "model/check_result.h"

namespace quorvane {

std::string write_file_check_result_json(const FileCheckResult& r) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("verdict");
  json::write(w, r.verdict);
  // Under any other verdict r.document is ignored and the object holds "verdict" alone.
  if (r.verdict == FileCheckResult::Verdict::issued || r.verdict == FileCheckResult::Verdict::different) {
    w.key("document");
    json::write(w, r.document);
  }
  w.end_object();
  return out;
}

std::string write_code_check_result_json(const CodeCheckResult& r) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("verdict");
  json::write(w, r.verdict);
  // At most one member follows: match gives "document", wrong_code gives "number_text", malformed
  // gives neither.
  switch (r.verdict) {
    case CodeCheckResult::Verdict::match:
      w.key("document");
      json::write(w, r.document);
      break;
    case CodeCheckResult::Verdict::wrong_code:
    case CodeCheckResult::Verdict::no_code_issued:
    case CodeCheckResult::Verdict::unknown_number:
      w.key("number_text");
      w.string(r.number_text);
      break;
    case CodeCheckResult::Verdict::malformed:
      break;
  }
  w.end_object();
  return out;
}

std::string write_issued_pdf_check_json(const IssuedPdfCheck& r) { return json::to_json(r); }

}  // namespace quorvane
