/*
 * Writes the report answers as JSON, the register's counts member by member and the range summary
 * through its declared record.
 */
#include "render/reports/answers.h"

namespace quorvane {

json::JsonResult<std::string> write_register_result_json(const RegisterResult& r) {
  // A path without a JSON form ends the call here with an error.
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

}  // namespace quorvane
