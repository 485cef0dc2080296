#pragma once
// The recurring sweep: for every document type whose schedule has fallen
// due, one new draft per scheduled date up to and including today, each
// dated today and recorded in recurring_log, and the schedule's next run
// date moved on. The drafts copy the type's latest recurring document (its
// template: the newest non-void document made by the type's schedule) or,
// for a type that has none yet, are built from the type and its profile.
// They are never numbered or issued here. A type whose documents show a due
// date gives its drafts one, as a new document gets it: today plus the
// template's party's payment terms, else the profile's, so that a recurring
// invoice left unpaid becomes overdue.
//
// A schedule far in the past gets at most kMaxSweepDraftsPerType drafts in
// one run; its next run date then becomes the first date not yet drafted,
// so the next sweep carries on where this one stopped and no period is
// lost, while one sweep never holds the database for an unbounded run of
// inserts.
//
// The caller holds the database lock for the whole call, outside any
// transaction of its own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "json/json.h"

namespace quorvane {

// The answer of recurring_sweep: the ids of the documents made, in order.
struct SweepResult {
  std::vector<std::string> created{};

  bool operator==(const SweepResult&) const = default;
};

template <>
struct json::Record<SweepResult> {
  static constexpr std::string_view name = "SweepResult";
  static constexpr auto fields = std::make_tuple(json::field("created", &SweepResult::created));
};

std::string write_sweep_result_json(const SweepResult& r);

inline constexpr std::size_t kMaxSweepDraftsPerType = 1000;

// Sweeps with `today` ("YYYY-MM-DD"; a text that is no date sweeps nothing).
// Answers the ids of the new drafts in creation order: types in the order
// the schedule query gives them, within a type earliest period first. A type
// whose next date is no date (or whose next step would leave the year 9999)
// is skipped untouched. Reads first, then writes everything in one
// transaction: a failure of any read or write answers that storage error,
// and nothing of the run remains.
DbResult<SweepResult> run_recurring_sweep(Connection& db, std::string_view today);

}  // namespace quorvane
