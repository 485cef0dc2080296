#pragma once
// The kept gross of a document as SQL, said once: the balance triggers keep
// `gross_minor` by it, and issuing writes the gross the triggers will make
// so that their own update of it changes nothing.

#include <string>
#include <string_view>

namespace quorvane {

// The gross the totals' JSON text `totals` holds (a column or a parameter
// of the statement): NULL where the text does not read or its gross is no
// whole number.
inline std::string gross_of_totals_sql(std::string_view totals) {
  const std::string t(totals);
  return "CASE WHEN json_valid(" + t + ") AND json_type(" + t + ", '$.gross') = 'integer' THEN json_extract(" + t +
         ", '$.gross') END";
}

}  // namespace quorvane
