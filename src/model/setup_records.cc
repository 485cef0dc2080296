#include "model/setup_records.h"

namespace quorvane {

Defaults defaults_from_profile(const Profile& profile) {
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
  const std::pair<std::string_view, const std::optional<std::string>*> kinds[] = {
      {"logo", &marks.logo}, {"stamp", &marks.stamp}, {"signature", &marks.signature}};
  for (const auto& [kind, asset] : kinds) {
    if (*asset) refs.push_back({std::string(profile_id), std::string(kind), **asset});
  }
  return refs;
}

}  // namespace quorvane
