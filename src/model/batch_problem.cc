/*
 * Writes a problem list through its Record description, into a caller's writer or a new string.
 */
#include "model/batch_problem.h"

namespace quorvane {

void serialize_batch_problems(json::Writer& w, const std::vector<BatchProblem>& problems) { json::write(w, problems); }

std::string serialize_batch_problems(const std::vector<BatchProblem>& problems) { return json::to_json(problems); }

}  // namespace quorvane
