#include "model/batch.h"

namespace quorvane {

json::JsonResult<BatchRow> deserialize_batch_row_from_value(const json::Value& v) {
  return json::from_value<BatchRow>(v);
}

std::string encode_batch_list_json(const BatchList& list) { return json::to_json(list); }

}  // namespace quorvane
