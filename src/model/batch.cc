/*
 * Converts batch rows, lists and outcomes between records and compact JSON. Rows and lists go
 * through the generic record codec, while an outcome is written by hand because its members depend
 * on its kind.
 */
#include "model/batch.h"

namespace quorvane {

json::JsonResult<BatchRow> deserialize_batch_row_from_value(const json::Value& v) {
  return json::from_value<BatchRow>(v);
}

std::string encode_batch_list_json(const BatchList& list) { return json::to_json(list); }

json::JsonResult<std::string> encode_batch_outcome_json(const BatchOutcome& outcome) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("kind");
  switch (outcome.kind) {
    case BatchOutcome::Kind::issued:
      w.string("issued");
      w.key("documents");
      w.begin_array();
      for (const BatchIssuedDocument& d : outcome.documents) {
        // A path that cannot be written as text ends the function here with the error; the
        // half-written `out` is local and is dropped with it.
        QV_ASSIGN_OR_RETURN(const std::string path, path_json_text(d.pdf_path));
        w.begin_object();
        w.key("document_id");
        w.string(d.document_id);
        w.key("number_text");
        w.string(d.number_text);
        w.key("party_name");
        w.string(d.party_name);
        w.key("pdf_path");
        w.string(path);
        w.end_object();
      }
      w.end_array();
      w.key("warned");
      w.uint64(outcome.warned);
      // Without a warning the key is left out altogether and not written as null.
      if (outcome.folder_warning) {
        w.key("folder_warning");
        w.string(*outcome.folder_warning);
      }
      break;
    case BatchOutcome::Kind::refused:
      w.string("refused");
      w.key("problems");
      serialize_batch_problems(w, outcome.problems);
      break;
    case BatchOutcome::Kind::rolled_back:
      w.string("rolled_back");
      w.key("row");
      w.uint64(outcome.row);
      w.key("error");
      w.string(outcome.error);
      break;
  }
  w.end_object();
  return out;
}

}  // namespace quorvane
