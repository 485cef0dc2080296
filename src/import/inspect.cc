#include "import/inspect.h"

#include <map>
#include <set>
#include <unordered_set>

#include "db/documents.h"
#include "import/pack_check.h"
#include "import/pack_deletions.h"
#include "import/pack_meeting.h"
#include "json/writer.h"
#include "numbering/import_counter.h"
#include "numbering/numbering.h"

namespace quorvane {

namespace {

// The check and the report ask a few questions of every record; outside a
// transaction each one would take and drop the file's lock and read its
// header again, which for a book of many documents costs more than the
// questions. One read transaction answers them all from one state of the
// database. Nothing is written in it: it is rolled back.
template <class F>
auto in_one_read(Connection& db, F&& work) -> decltype(work()) {
  ImportResult<Savepoint> read = from_db(Savepoint::open(db));
  if (!read) return unexpected(std::move(read).error());
  auto result = work();
  (void)read->rollback();
  return result;
}

ImportResult<ImportReport> report_on(Connection& db, const PackContents& c);

}  // namespace

ImportResult<ImportReport> inspect_pack(Connection& db, platform::Files& files, const std::filesystem::path& path) {
  QV_ASSIGN_OR_RETURN(const PreparedImport pack, prepare_import(files, path));
  return inspect_prepared_pack(db, pack);
}

ImportResult<ImportReport> inspect_prepared_pack(Connection& db, const PreparedImport& pack) {
  return in_one_read(db, [&]() -> ImportResult<ImportReport> {
    QV_ASSIGN_OR_RETURN(ImportReport report, report_on(db, pack.contents));
    QV_TRY(check_pack_images(db, pack.contents, pack.images));
    return report;
  });
}

namespace {

// A type of the pack that this device holds, whose numbering choices wait
// for the numbers the import will store.
struct ExistingType {
  std::size_t entry = 0;  // in the report's types
  TypeCounter device;
  TypeCounter pack;
  bool reset_yearly = false;  // as the type stands after the import
};

// The numbers each existing type will hold once the import has stored the
// pack's documents, by type id.
using HeldByType = std::map<std::string, HeldNumbers, std::less<>>;

// How a record of the pack meets this device's copy, set on its entry
// (`kept`, `replaced`, `unchanged`); answers whether it is new.
template <class Entry>
ImportResult<bool> meet_record(PackMeeting& meeting, const PackContents& c, EditedTable table, std::string_view kind,
                               const std::string& id, const std::function<ImportResult<bool>()>& same_here,
                               Entry& e) {
  QV_ASSIGN_OR_RETURN(const RecordMet met, meeting.meet(table, kind, id, same_here));
  switch (met.how) {
    case RecordMeeting::absent: return true;
    case RecordMeeting::kept: e.kept = met.dates(c.manifest.exported_at); break;
    case RecordMeeting::replaced: e.replaced = met.dates(c.manifest.exported_at); break;
    case RecordMeeting::unchanged: e.unchanged = true; break;
  }
  return false;
}

ImportResult<void> report_profiles(Connection& db, PackMeeting& meeting, const PackContents& c, ImportReport& r) {
  for (const Profile& p : c.profiles) {
    ImportProfileEntry e{.id = p.id, .display_name = p.display_name};
    QV_ASSIGN_OR_RETURN(e.is_new, meet_record(meeting, c, EditedTable::profiles, record_kinds::kProfile, p.id,
                                              [&] { return same_profile_here(db, p); }, e));
    r.profiles.push_back(std::move(e));
  }
  return {};
}

// The pack's types in the report, answering those this device holds.
ImportResult<std::vector<ExistingType>> report_types(Connection& db, PackMeeting& meeting, const PackContents& c,
                                                     ImportReport& r) {
  QV_ASSIGN_OR_RETURN(Statement numbering, from_db(db.prepare(row_sql::kTypeNumbering)));
  QV_ASSIGN_OR_RETURN(Statement schedule, from_db(db.prepare(row_sql::kTypeRecurring)));
  std::vector<ExistingType> existing;
  for (const DocType& t : c.types) {
    QV_ASSIGN_OR_RETURN(const std::optional<TypeNumberingRow> device,
                        from_db(query_type_numbering_row(numbering, t.id)));
    ImportTypeEntry e{.id = t.id,
                      .profile_id = t.profile_id,
                      .name = t.name,
                      .is_new = !device.has_value(),
                      .prefix = t.number_prefix,
                      .pad = t.pad};
    if (device) {
      QV_TRY(meet_record(meeting, c, EditedTable::doc_types, record_kinds::kType, t.id,
                         [&] { return same_type_here(db, t); }, e));
      existing.push_back(ExistingType{
          .entry = r.types.size(),
          .device = TypeCounter{device->next_number, device->last_alloc_year},
          .pack = TypeCounter{t.next_number, t.last_alloc_year},
          .reset_yearly = e.kept ? device->reset_yearly != 0 : t.reset_yearly});
      QV_ASSIGN_OR_RETURN(const std::optional<TypeRecurringRow> stored,
                          from_db(query_type_recurring_row(schedule, t.id)));
      // A kept type keeps its whole schedule; the entry speaks of one the
      // pack's type would otherwise move back.
      if (auto kept = kept_next_run_date(t, stored ? stored->next : std::nullopt); kept && !e.kept) {
        e.kept_schedule = KeptSchedule{std::move(*kept), t.recurring->next_run_date};
      }
    }
    r.types.push_back(std::move(e));
  }
  return existing;
}

ImportResult<void> report_catalog_lines(Connection& db, PackMeeting& meeting, const PackContents& c,
                                        const DeletionPlan& plan, ImportReport& r) {
  for (const CatalogLine& l : c.catalog) {
    if (plan.leaves_out(DeletedKind::catalog_line, l.id)) continue;
    ImportCatalogEntry e{.id = l.id, .profile_id = l.profile_id, .description = l.description};
    QV_ASSIGN_OR_RETURN(e.is_new, meet_record(meeting, c, EditedTable::catalog_lines, record_kinds::kCatalogLine,
                                              l.id, [&] { return same_catalog_line_here(db, l); }, e));
    r.catalog_lines.push_back(std::move(e));
  }
  return {};
}

// The signers of the pack's own profiles, which the import takes.
ImportResult<void> report_signers(Connection& db, PackMeeting& meeting, const PackContents& c,
                                  const DeletionPlan& plan, ImportReport& r) {
  std::unordered_set<std::string> carried;
  for (const Profile& p : c.profiles) carried.insert(p.id);
  for (const Signer& s : c.signers) {
    if (!carried.contains(s.profile_id) || plan.leaves_out(DeletedKind::signer, s.id)) continue;
    ImportSignerEntry e{.id = s.id, .profile_id = s.profile_id, .name = s.name};
    QV_ASSIGN_OR_RETURN(e.is_new, meet_record(meeting, c, EditedTable::signers, record_kinds::kSigner, s.id,
                                              [&] { return same_signer_here(db, s); }, e));
    r.signers.push_back(std::move(e));
  }
  return {};
}

// A party present here is replaced by a later edit, as any other record
// is; a pack without the parties' times leaves it as it is.
ImportResult<void> report_parties(Connection& db, PackMeeting& meeting, const PackContents& c, ImportReport& r) {
  for (const Party& p : c.parties) {
    if (!meeting.carries_times()) {
      QV_ASSIGN_OR_RETURN(const bool exists, from_db(row_exists_by_id(db, PackTable::counterparties, p.id)));
      ++(exists ? r.parties_already_present : r.parties_new);
      continue;
    }
    ImportPartyEntry e{.id = p.id, .profile_id = p.profile_id, .name = p.name};
    ImportProfileEntry unused;
    QV_ASSIGN_OR_RETURN(const bool is_new, meet_record(meeting, c, EditedTable::counterparties, record_kinds::kParty,
                                                       p.id, [&] { return same_party_here(db, p); }, unused));
    ++(is_new ? r.parties_new : r.parties_already_present);
    e.kept = std::move(unused.kept);
    e.replaced = std::move(unused.replaced);
    if (e.kept || e.replaced) r.parties.push_back(std::move(e));
  }
  return {};
}

// The numbers this device holds for each existing type, by type id; a type
// of no number yet has an empty entry.
ImportResult<HeldByType> device_held_numbers(Connection& db, const ImportReport& r,
                                             const std::vector<ExistingType>& existing) {
  HeldByType held;
  std::set<std::string, std::less<>> held_profiles;
  for (const ExistingType& t : existing) {
    const std::string& profile_id = r.types[t.entry].profile_id;
    if (!held_profiles.insert(profile_id).second) continue;
    QV_ASSIGN_OR_RETURN(auto numbers, from_db(held_numbers_by_type(db, profile_id)));
    held.merge(numbers);
  }
  for (const ExistingType& t : existing) held.try_emplace(r.types[t.entry].id);
  return held;
}

// The pack's documents in the report, each classified as the import
// classifies it; the numbers of those it stores as they are (new, or in
// place of an earlier copy) are added to their existing type's in `held`,
// as the import then counts them.
ImportResult<void> report_documents(PackMeeting& meeting, const PackContents& c, const DeletionPlan& plan,
                                    HeldByType& held, ImportReport& r) {
  ImportDocumentClassifier classifier(pack_claim_of(c.documents));
  classifier.reserve(c.documents.size());
  for (std::size_t i = 0; i < c.documents.size(); ++i) {
    const PackDocumentBrief d = c.documents[i];
    if (plan.leaves_out(DeletedKind::document, d.id)) continue;
    QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> stored, meeting.stored_document(d.id));
    const ImportDocumentClassifier::OnDevice on_device =
        on_device_of(stored, d.status, d.number_text, d.edited_at, c.manifest.exported_at);
    bool taken = false;
    if (on_device != ImportDocumentClassifier::OnDevice::kept && d.number_text) {
      QV_ASSIGN_OR_RETURN(taken, meeting.number_taken_by_other(d.profile_id, *d.number_text, d.id));
    }
    ImportDocumentEntry e{d.id, d.number_text,
                          classifier.classify(static_cast<std::uint32_t>(i), d.profile_id, d.number_text, on_device,
                                              taken),
                          std::nullopt};
    if (on_device == ImportDocumentClassifier::OnDevice::replaced) e.move = StatusMove{stored->status, d.status};
    if (!d.duplicate_flag && (e.status == ImportEntryStatus::new_ || e.status == ImportEntryStatus::updated)) {
      if (const auto type = held.find(d.doc_type_id); type != held.end()) {
        QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> number,
                            meeting.number_of(d.doc_type_id, d.number_text, d.issue_year_text));
        if (number) hold_number(type->second, issue_year(d.issue_year_text), *number);
      }
    }
    r.documents.push_back(e);
  }
  return {};
}

// Each existing type's numbering choices, from the numbers it will hold.
void report_numbering(const std::vector<ExistingType>& existing, const HeldByType& held, ImportReport& r) {
  for (const ExistingType& t : existing) {
    ImportTypeEntry& e = r.types[t.entry];
    const auto numbers = held.find(e.id);
    const HeldNumbers none;
    const HeldNumbers& of_type = numbers != held.end() ? numbers->second : none;
    e.numbering = NumberingChoices{
        .device_next_number = t.device.next_number,
        .file_next_number = t.pack.next_number,
        .device_choice_next_number = counter_after_import(t.device, t.pack, false, t.reset_yearly, of_type).next_number,
        .after_max_next_number = counter_after_import(t.device, t.pack, true, t.reset_yearly, of_type).next_number};
  }
}

ImportResult<void> report_payments(Connection& db, const PackContents& c, const DeletionPlan& plan,
                                   ImportReport& r) {
  QV_ASSIGN_OR_RETURN(Statement payment_row, from_db(db.prepare(pack_existing_row_sql(PackTable::payments))));
  std::unordered_set<std::string> left_out;
  for (const IssuedTwiceEntry& e : r.issued_twice) left_out.insert(e.id);
  return for_each_pack_payment(c, [&](Payment&& p) -> ImportResult<void> {
    if (left_out.contains(p.document_id) || plan.leaves_out(DeletedKind::payment, p.id)) return {};
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> row, from_db(query_pack_existing_row(payment_row, p.id)));
    ++(row ? r.payments_already_present : r.payments_new);
    return {};
  });
}

ImportResult<ImportReport> report_on(Connection& db, const PackContents& c) {
  QV_TRY(check_pack(db, c));
  ImportReport r;
  PackMeeting meeting(db, c);
  QV_ASSIGN_OR_RETURN(const DeletionPlan plan, plan_deletions(db, meeting, c));
  r.deletions = plan.entries();
  QV_TRY(report_profiles(db, meeting, c, r));
  QV_ASSIGN_OR_RETURN(const std::vector<ExistingType> existing, report_types(db, meeting, c, r));
  QV_TRY(report_catalog_lines(db, meeting, c, plan, r));
  QV_TRY(report_signers(db, meeting, c, plan, r));
  QV_TRY(report_parties(db, meeting, c, r));
  QV_ASSIGN_OR_RETURN(HeldByType held, device_held_numbers(db, r, existing));
  QV_TRY(report_documents(meeting, c, plan, held, r));
  report_numbering(existing, held, r);
  QV_ASSIGN_OR_RETURN(r.issued_twice, issued_twice_documents(db, meeting, c));
  QV_TRY(report_payments(db, c, plan, r));
  r.manifest = c.manifest;
  return r;
}

}  // namespace

ImportResult<ImportReport> inspect_pack(Connection& db, const PackContents& c) {
  return in_one_read(db, [&] { return report_on(db, c); });
}

std::string serialize_import_report(const ImportReport& r) {
  std::string out = "{\"manifest\":";
  out += write_manifest_json(r.manifest);
  out += ",\"profiles\":" + json::to_json(r.profiles);
  out += ",\"types\":" + json::to_json(r.types);
  out += ",\"catalog_lines\":" + json::to_json(r.catalog_lines);
  out += ",\"signers\":" + json::to_json(r.signers);
  out += ",\"parties_new\":" + std::to_string(r.parties_new);
  out += ",\"parties_already_present\":" + std::to_string(r.parties_already_present);
  out += ",\"parties\":" + json::to_json(r.parties);
  // A book's list is the bulk of the report: appended as it is, not
  // copied once more behind its key.
  out += ",\"documents\":";
  out += import_documents_json(r.documents);
  out += ",\"payments_new\":" + std::to_string(r.payments_new);
  out += ",\"payments_already_present\":" + std::to_string(r.payments_already_present);
  out += ",\"issued_twice\":" + json::to_json(r.issued_twice);
  out += ",\"deletions\":" + json::to_json(r.deletions);
  if (r.exported_at_read_as) out += ",\"exported_at_read_as\":" + std::to_string(*r.exported_at_read_as);
  out += '}';
  return out;
}

}  // namespace quorvane
