#pragma once
// A small issued invoice, for the tests that write an answer around a
// document.

#include "model/document.h"

namespace quorvane::testing {

inline Document small_document() {
  Document d;
  d.id = "d1";
  d.profile_id = "p1";
  d.doc_type_id = "t1";
  d.status = Status::issued;
  d.number_text = "INV-1";
  d.issue_date = "2026-03-01";
  d.currency = "EUR";
  return d;
}

}  // namespace quorvane::testing
