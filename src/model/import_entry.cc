#include "model/import_entry.h"

namespace quorvane {

ImportEntryStatus ImportDocumentClassifier::classify(std::string_view profile_id,
                                                     const std::optional<std::string>& number_text,
                                                     bool id_on_device,
                                                     bool number_taken_on_device) {
  if (id_on_device) return ImportEntryStatus::already_present;
  if (!number_text) return ImportEntryStatus::new_;
  auto key = std::make_pair(std::string(profile_id), *number_text);
  if (number_taken_on_device || claimed_.count(key) != 0) return ImportEntryStatus::duplicate;
  claimed_.insert(std::move(key));
  return ImportEntryStatus::new_;
}

}  // namespace quorvane
