/*
 * Derives the two setup records of a data pack from a profile and its marks, and moves them to and
 * from JSON through the shared codec. The single-record writers append to the caller's string; the
 * list writers return the whole array as a new one.
 */
#include "model/setup_records.h"

#include "model/json_lists.h"

namespace quorvane {

Defaults defaults_from_profile(const Profile& profile) {
  // A setting added to Defaults must be set here as well, since a member left out silently keeps
  // its default value instead of the profile's.
  return Defaults{
      .profile_id = profile.id,
      .paper = profile.paper_size,
      .currency = profile.currency,
      .due_in_days = profile.due_in_days,
      .number_style = profile.number_style,
      .date_style = profile.date_style,
  };
}

std::vector<MarkRef> mark_refs_of_profile(std::string_view profile_id, const IssuedMarks& marks) {
  std::vector<MarkRef> refs;
  // Holds pointers to the optionals so that no id is copied before it is needed; the order of the
  // rows is the order of the links.
  const std::pair<std::string_view, const std::optional<std::string>*> kinds[] = {
      {"logo", &marks.logo}, {"stamp", &marks.stamp}, {"signature", &marks.signature}};
  for (const auto& [kind, asset] : kinds) {
    // The test asks whether the mark is present, not whether its id has text, so an empty id would
    // still give a link. A logo "a1" and a signature "a3" without a stamp give two links, logo
    // first.
    if (*asset) refs.push_back({std::string(profile_id), std::string(kind), **asset});
  }
  return refs;
}

json::JsonResult<Defaults> read_defaults_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Defaults>(bytes);
}

json::JsonResult<std::vector<Defaults>> read_defaults_list_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<Defaults>>(bytes);
}

json::JsonResult<MarkRef> read_mark_ref_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<MarkRef>(bytes);
}

json::JsonResult<std::vector<MarkRef>> read_mark_ref_list_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<MarkRef>>(bytes);
}

void write_defaults_pretty_json(std::string& out, const Defaults& defaults, int level) {
  detail::append_pretty(out, defaults, level);
}

void write_mark_ref_pretty_json(std::string& out, const MarkRef& ref, int level) {
  detail::append_pretty(out, ref, level);
}

std::string write_defaults_list_pretty_json(std::span<const Defaults> list) {
  return detail::list_json(list, json::Writer::Style::Pretty);
}

std::string write_mark_ref_list_pretty_json(std::span<const MarkRef> list) {
  return detail::list_json(list, json::Writer::Style::Pretty);
}

}  // namespace quorvane
