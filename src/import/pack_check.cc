#include "import/pack_check.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/deletions.h"
#include "db/documents.h"
#include "db/payments.h"
#include "checkdoc/check_file.h"
#include "db/settings.h"
#include "db/types.h"
#include "import/pack_checks.h"
#include "import/pack_format.h"
#include "import/pack_meeting.h"
#include "money/line.h"
#include "money/money.h"
#include "model/status.h"

namespace quorvane {
namespace {

ImportError foreign(std::string_view kind, std::string_view id) {
  return import_refusal(PackCheckId::other_profile, {{"kind", kind}, {"id", id}});
}

ImportError id_twice(std::string_view member, std::string_view kind, std::string_view id) {
  return import_refusal(PackCheckId::id_twice, {{"member", member}, {"kind", kind}, {"id", id}});
}

bool within_bound(std::int64_t v) { return v >= -kMaxAmountMinor && v <= kMaxAmountMinor; }

// The tables whose rows carry the profile they belong to.
enum class Owned : std::uint8_t { doc_types, catalog_lines, signers, counterparties, documents, assets };

std::string_view owner_sql(Owned t) {
  switch (t) {
    case Owned::doc_types: return "SELECT profile_id FROM doc_types WHERE id = ?1";
    case Owned::catalog_lines: return "SELECT profile_id FROM catalog_lines WHERE id = ?1";
    case Owned::signers: return "SELECT profile_id FROM signers WHERE id = ?1";
    case Owned::counterparties: return "SELECT profile_id FROM counterparties WHERE id = ?1";
    case Owned::documents: return "SELECT profile_id FROM documents WHERE id = ?1";
    case Owned::assets: return "SELECT profile_id FROM assets WHERE id = ?1";
  }
  return "SELECT profile_id FROM no_such_table WHERE id = ?1";
}

class PackCheck {
 public:
  PackCheck(Connection& db, const PackContents& c) : db_(db), c_(c), meeting_(db, c) {
    for (const Profile& p : c.profiles) profiles_.emplace(p.id, &p);
    for (const DocType& t : c.types) types_[t.id] = &t;
    for (const Party& p : c.parties) parties_[p.id] = &p;
  }

  ImportResult<void> run() {
    QV_TRY(scope());
    QV_TRY(ids_once());
    QV_TRY(links());
    QV_TRY(types());
    QV_TRY(catalog());
    QV_TRY(signers_and_marks());
    QV_TRY(parties());
    QV_TRY(documents());
    QV_TRY(payments());
    QV_TRY(recurring_log());
    return {};
  }

 private:
  bool carried(const std::string& profile_id) const { return profiles_.contains(profile_id); }

  // The profile this database holds the row `id` under; none without a row.
  ImportResult<std::optional<std::string>> db_owner(Owned table, std::string_view id) {
    auto& slot = owner_stmts_[static_cast<std::size_t>(table)];
    if (!slot) {
      auto stmt = db_.prepare(owner_sql(table));
      if (!stmt) return unexpected(ImportError::db(DbError(std::move(stmt).error())));
      slot = std::move(stmt).value();
    }
    auto bound = slot->bind_all(id);
    if (!bound) return unexpected(ImportError::db(DbError(std::move(bound).error())));
    auto row = slot->step();
    if (!row) return unexpected(ImportError::db(DbError(std::move(row).error())));
    std::optional<std::string> owner;
    if (*row) {
      auto text = slot->read_text(0);
      if (!text) return unexpected(ImportError::db(DbError(std::move(text).error())));
      owner = std::move(text).value();
    }
    slot->reset();
    return owner;
  }

  // A record of profile `profile_id` that the import would write: refused
  // unless the pack carries the profile and no row of another profile here
  // has its id.
  ImportResult<void> own(Owned table, std::string_view kind, const std::string& id, const std::string& profile_id) {
    if (!carried(profile_id)) return unexpected(foreign(kind, id));
    QV_ASSIGN_OR_RETURN(const std::optional<std::string> owner, db_owner(table, id));
    if (owner && *owner != profile_id) return unexpected(foreign(kind, id));
    return {};
  }

  // A record that `profile_id`'s record links to: refused when it belongs
  // to another profile, in the pack or here. A link to nothing is left to
  // the import's own rules.
  ImportResult<void> linked(Owned table, std::string_view kind, const std::string& id, const std::string& profile_id,
                            const std::optional<std::string>& pack_owner) {
    std::optional<std::string> owner = pack_owner;
    if (!owner) {
      QV_ASSIGN_OR_RETURN(owner, db_owner(table, id));
    }
    if (owner && *owner != profile_id) return unexpected(foreign(kind, id));
    return {};
  }

  // The profiles a pack says it covers are the ones it carries: a pack
  // scoped to one profile must not replace another.
  ImportResult<void> scope() {
    const std::unordered_set<std::string> scoped(c_.manifest.scope.begin(), c_.manifest.scope.end());
    for (const std::string& id : c_.manifest.scope) {
      if (!carried(id)) {
        return unexpected(import_refusal(PackCheckId::scope_names_uncarried, {{"id", id}}));
      }
    }
    for (const Profile& p : c_.profiles) {
      if (!scoped.contains(p.id)) {
        return unexpected(import_refusal(PackCheckId::profile_unscoped, {{"id", p.id}}));
      }
    }
    return {};
  }

  // One record of each id in a member: the import would merge two quietly
  // where the inspection shows both.
  template <class R>
  static ImportResult<void> once(std::string_view member, std::string_view kind, const std::vector<R>& records) {
    std::unordered_set<std::string_view> seen;
    for (const R& r : records) {
      if (!seen.insert(r.id).second) return unexpected(id_twice(member, kind, r.id));
    }
    return {};
  }
  static ImportResult<void> once(std::string_view member, std::string_view kind, const PackedRecords& records) {
    // find() answers the last record of a key: an earlier one is a second.
    for (std::size_t i = 0; i < records.size(); ++i) {
      const RecordKey key = records.key(i);
      if (records.find(key.view()) != i) return unexpected(id_twice(member, kind, key.view()));
    }
    return {};
  }

  ImportResult<void> ids_once() {
    QV_TRY(once(pack::kProfiles, "profile", c_.profiles));
    QV_TRY(once(pack::kTypes, "document type", c_.types));
    QV_TRY(once(pack::kCatalog, "catalogue line", c_.catalog));
    QV_TRY(once(pack::kSigners, "signer", c_.signers));
    QV_TRY(once(pack::kParties, "party", c_.parties));
    for (std::size_t i = 0; i < c_.documents.size(); ++i) {
      const RecordKey key = c_.documents.id(i);
      if (c_.documents.find(key.view()) != i) {
        return unexpected(id_twice(pack::kDocuments, "document", key.view()));
      }
    }
    QV_TRY(once(pack::kDocumentParties, "document", c_.document_parties));
    QV_TRY(once(pack::kDocumentRecurring, "document", c_.document_recurring));
    QV_TRY(once(pack::kDocumentVoidReasons, "document", c_.document_void_reasons));
    QV_TRY(once(pack::kDocumentTotals, "document", c_.document_totals));
    return {};
  }

  // A link record names a document of the pack: one naming any other would
  // be dropped without a word, and the pack is not what it says.
  ImportResult<void> links() {
    const auto known = [&](std::string_view member, const PackedRecords& links) -> ImportResult<void> {
      for (std::size_t i = 0; i < links.size(); ++i) {
        const RecordKey key = links.key(i);
        const std::string_view id = key.view();
        if (c_.documents.find(id)) continue;
        return unexpected(import_refusal(PackCheckId::link_to_absent_document, {{"member", member}, {"id", id}}));
      }
      return {};
    };
    QV_TRY(known(pack::kDocumentParties, c_.document_parties));
    QV_TRY(known(pack::kDocumentRecurring, c_.document_recurring));
    QV_TRY(known(pack::kDocumentVoidReasons, c_.document_void_reasons));
    QV_TRY(known(pack::kDocumentTotals, c_.document_totals));
    return {};
  }

  ImportResult<void> types() {
    for (const DocType& t : c_.types) {
      QV_TRY(own(Owned::doc_types, "document type", t.id, t.profile_id));
      const TypeFacts facts{.next_number = t.next_number};
      const std::string n = std::to_string(t.next_number);
      if (refuses(PackCheckId::type_next_negative, facts)) {
        return unexpected(import_refusal(PackCheckId::type_next_negative, {{"id", t.id}, {"n", n}}));
      }
      if (refuses(PackCheckId::type_next_beyond, facts)) {
        return unexpected(import_refusal(PackCheckId::type_next_beyond,
                                         {{"id", t.id}, {"n", n}, {"bound", std::to_string(kLargestPackNumber + 1)}}));
      }
    }
    return {};
  }

  ImportResult<void> catalog() {
    for (const CatalogLine& l : c_.catalog) QV_TRY(own(Owned::catalog_lines, "catalogue line", l.id, l.profile_id));
    return {};
  }

  ImportResult<void> image_of(const std::string& asset_id, const std::string& profile_id) {
    QV_ASSIGN_OR_RETURN(const std::optional<std::string> owner, db_owner(Owned::assets, asset_id));
    if (owner && *owner != profile_id) return unexpected(foreign("image", asset_id));
    return {};
  }

  ImportResult<void> signers_and_marks() {
    for (const Signer& s : c_.signers) {
      QV_ASSIGN_OR_RETURN(const std::optional<std::string> owner, db_owner(Owned::signers, s.id));
      if (owner && *owner != s.profile_id) return unexpected(foreign("signer", s.id));
      if (carried(s.profile_id) && s.asset_id) QV_TRY(image_of(*s.asset_id, s.profile_id));
    }
    for (const MarkRef& m : c_.marks) {
      if (carried(m.profile_id)) QV_TRY(image_of(m.asset_id, m.profile_id));
    }
    return {};
  }

  ImportResult<void> parties() {
    for (const Party& p : c_.parties) QV_TRY(own(Owned::counterparties, "party", p.id, p.profile_id));
    return {};
  }

  // The profile a document belongs to: the pack's record, else this
  // database's row.
  ImportResult<std::optional<std::string>> document_owner(const std::string& id) {
    if (const std::optional<std::size_t> at = c_.documents.find(id)) return std::optional(c_.documents[*at].profile_id);
    return db_owner(Owned::documents, id);
  }

  NumberStyle number_style_of(const std::string& profile_id) const {
    const auto profile = profiles_.find(profile_id);
    return profile != profiles_.end() ? profile->second->number_style : NumberStyle::comma_thousands_period_decimal;
  }

  // A document this device holds meets the pack's copy of it: two copies
  // numbered apart cannot stand for one document, and a void copy cannot
  // take the place of one that was paid here (the commands refuse to void
  // a paid document: the two devices went apart).
  ImportResult<void> meets_stored(const PackDocumentBrief& d, const StoredDocument& stored) {
    // Issued twice: this device's copy stays, with its payments, and the
    // pack's payments on it are left out rather than checked against it.
    if (issued_twice(stored, d.status, d.number_text)) {
      issued_twice_.insert(d.id);
      return {};
    }
    if (d.status == Status::void_ && further_in_life(d.status, stored.status)) {
      QV_ASSIGN_OR_RETURN(const std::vector<Payment> paid, from_db(select_payments_by_document(db_, d.id)));
      if (!paid.empty()) {
        return unexpected(import_refusal(
            PackCheckId::void_in_pack_paid_here,
            {{"name", document_name(d.number_text ? d.number_text : stored.number_text, d.id)},
             {"payments", payments_text(paid, stored.currency, number_style_of(d.profile_id))}}));
      }
    }
    return {};
  }

  // A document past its draft has the number issuing gave it, one from
  // which the numbering can still go on.
  ImportResult<void> numbered(const PackDocumentBrief& d) {
    if (d.status == Status::draft) return {};
    DocumentFacts facts;
    facts.status = d.status;
    facts.has_number = d.number_text && !d.number_text->empty();
    if (refuses(PackCheckId::document_no_number, facts)) {
      return unexpected(
          import_refusal(PackCheckId::document_no_number, {{"document", d.id}, {"status", enum_name(d.status)}}));
    }
    QV_ASSIGN_OR_RETURN(facts.number, meeting_.number_of(d.doc_type_id, d.number_text, d.issue_year_text));
    if (refuses(PackCheckId::document_number_beyond, facts)) {
      return unexpected(import_refusal(PackCheckId::document_number_beyond,
                                       {{"id", d.id},
                                        {"n", std::to_string(*facts.number)},
                                        {"bound", std::to_string(kLargestPackNumber)}}));
    }
    return {};
  }

  ImportResult<void> documents() {
    // The briefs the read kept hold all these checks need, so the documents
    // are not decoded again here.
    for (std::size_t i = 0; i < c_.documents.size(); ++i) {
      const PackDocumentBrief d = c_.documents[i];
      if (!carried(d.profile_id)) return unexpected(foreign("document", d.id));
      QV_TRY(numbered(d));
      QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> stored, meeting_.stored_document(d.id));
      if (stored && stored->profile_id != d.profile_id) return unexpected(foreign("document", d.id));
      if (stored) QV_TRY(meets_stored(d, *stored));
      const auto type = types_.find(d.doc_type_id);
      QV_TRY(linked(Owned::doc_types, "document type", d.doc_type_id, d.profile_id,
                    type == types_.end() ? std::nullopt : std::optional(type->second->profile_id)));
      if (const std::optional<std::string_view> party_id = c_.document_parties.fields_of(d.id)) {
        const std::string id(*party_id);
        const auto party = parties_.find(id);
        QV_TRY(linked(Owned::counterparties, "party", id, d.profile_id,
                      party == parties_.end() ? std::nullopt : std::optional(party->second->profile_id)));
      }
      const std::optional<std::string_view> source = c_.document_recurring.fields_of(d.id);
      for (const std::optional<std::string>& other :
           {d.original_doc_id, source ? std::optional(std::string(*source)) : std::nullopt}) {
        if (!other) continue;
        QV_ASSIGN_OR_RETURN(const std::optional<std::string> owner, document_owner(*other));
        if (owner && *owner != d.profile_id) return unexpected(foreign("document", *other));
      }
      QV_TRY(amounts(d));
      QV_TRY(pdf_of(d, on_device_of(stored, d.status, d.number_text, d.edited_at, c_.manifest.exported_at)));
    }
    return {};
  }

  // A run of the recurring log belongs to the type whose schedule made it,
  // which must be a type of one of the pack's profiles, and the draft it
  // names (when the pack or this device holds it) to the same profile.
  ImportResult<void> recurring_log() {
    for (const RecurringLogEntry& e : c_.recurring_log) {
      std::optional<std::string> owner;
      if (const auto type = types_.find(e.source_id); type != types_.end()) {
        owner = type->second->profile_id;
      } else {
        QV_ASSIGN_OR_RETURN(owner, db_owner(Owned::doc_types, e.source_id));
      }
      if (!owner || !carried(*owner)) return unexpected(foreign("recurring log entry", e.id));
      if (e.created_document_id) {
        QV_ASSIGN_OR_RETURN(const std::optional<std::string> made, document_owner(*e.created_document_id));
        if (made && *made != *owner) return unexpected(foreign("recurring log entry", e.id));
      }
    }
    return {};
  }

  // Whether profile `id` has check codes: its secret in the pack, or here.
  ImportResult<bool> has_check_codes(const std::string& id) {
    if (const auto known = check_codes_.find(id); known != check_codes_.end()) return known->second;
    bool found = std::any_of(c_.check_codes.begin(), c_.check_codes.end(),
                             [&](const CheckCodeSecret& s) { return s.profile_id == id; });
    if (!found) {
      QV_ASSIGN_OR_RETURN(const std::optional<std::string> secret, from_db(get_setting(db_, check_code_secret_key(id))));
      found = secret.has_value();
    }
    check_codes_.emplace(id, found);
    return found;
  }

  // A document the import stores (new, or in place of an earlier copy
  // here) takes its PDF from the pack, and that PDF is its own: an issued or
  // sent document has one, each one is a whole PDF, and where its profile
  // has check codes the check reference it carries names this document.
  // Documents kept as they are here take nothing.
  ImportResult<void> pdf_of(const PackDocumentBrief& d, ImportDocumentClassifier::OnDevice on_device) {
    if (on_device == ImportDocumentClassifier::OnDevice::kept || d.status == Status::draft) return {};
    const std::optional<PackEntry> member = c_.pdfs.find(d.id);
    if (!member) {
      DocumentFacts facts;
      facts.status = d.status;
      facts.has_pdf = false;
      if (!refuses(PackCheckId::document_pdf_missing, facts)) return {};
      return unexpected(import_refusal(PackCheckId::document_pdf_missing, {{"id", d.id}}));
    }
    QV_ASSIGN_OR_RETURN(const bool checked, has_check_codes(d.profile_id));
    QV_ASSIGN_OR_RETURN(const PdfFacts facts, facts_of(*member));
    const std::string number_text = d.number_text.value_or("");
    const PdfCheckFacts pdf{.pdf = facts, .profile_id = d.profile_id, .number_text = number_text, .check_codes = checked};
    if (const PackCheckRow* refused = first_refusal(pdf)) return unexpected(import_refusal(refused->id, {{"id", d.id}}));
    return {};
  }

  // What the read found of a PDF member beside its lists; read here
  // where it found nothing.
  ImportResult<PdfFacts> facts_of(const PackEntry& member) {
    if (const ImportError* unread = c_.pdf_facts.unread(member.index)) return unexpected(*unread);
    if (const PdfFacts* found = c_.pdf_facts.find(member.index)) return *found;
    QV_TRY(read_pack_member_into(c_, member, pdf_bytes_));
    return pdf_facts_of(pdf_bytes_, true);
  }

  // The amounts of a document the import would store: each line and the
  // stored totals within the bound. A line that does not compute for
  // another reason than its size is the import's to tolerate, as before.
  ImportResult<void> amounts(const PackDocumentBrief& d) {
    const auto profile = profiles_.find(d.profile_id);
    const bool inclusive = profile != profiles_.end() && profile->second->prices_include_tax;
    std::optional<Totals> totals;
    if (const std::optional<std::string_view> packed = c_.document_totals.fields_of(d.id)) {
      totals = unpack_totals(*packed);
    }
    DocumentFacts facts;
    facts.status = d.status;
    facts.amounts_storable =
        document_amounts_storable(inclusive ? d.lines_over_bound_inclusive : d.lines_over_bound, totals);
    if (refuses(PackCheckId::document_amounts, facts)) {
      return unexpected(import_refusal(PackCheckId::document_amounts, {{"id", d.id}}));
    }
    return {};
  }

  // What a payment's document looks like once the import is done: this
  // database's row when it has one (the pack's copy is then skipped), else
  // the pack's record.
  struct Stored {
    std::string id;
    std::string profile_id;
    bool duplicate_flag = false;
    Status status = Status::draft;
    Purpose purpose = Purpose::other;
  };
  struct Target {
    std::optional<PackDocumentBrief> pack;
    std::optional<Stored> stored;
    // The pack's own record of the document flags it as a duplicate.
    bool pack_flags = false;
    const std::string& id() const { return stored ? stored->id : pack->id; }
    const std::string& profile_id() const { return stored ? stored->profile_id : pack->profile_id; }
    bool duplicate_flag() const { return stored ? stored->duplicate_flag : pack->duplicate_flag; }
    Status status() const { return stored ? stored->status : pack->status; }
  };

  // What a payment's document looks like once the import is done: the
  // pack's copy where the import stores it (new, or in place of an earlier
  // copy here), else this device's row.
  ImportResult<std::optional<Target>> target_of(const std::string& document_id) {
    Target t;
    std::optional<PackDocumentBrief> in_pack;
    if (const std::optional<std::size_t> at = c_.documents.find(document_id)) in_pack = c_.documents[*at];
    t.pack_flags = in_pack && in_pack->duplicate_flag;
    DbResult<Document> row = select_document_by_id(db_, document_id);
    if (row && in_pack && further_in_life(in_pack->status, row->status)) {
      t.pack = std::move(in_pack);
      return std::optional(std::move(t));
    }
    if (row) {
      t.stored = Stored{.id = std::move(row->id),
                        .profile_id = std::move(row->profile_id),
                        .duplicate_flag = row->duplicate_flag,
                        .status = row->status,
                        .purpose = row->purpose};
      return std::optional(std::move(t));
    }
    if (row.error().kind() != DbError::Kind::NotFound) return unexpected(ImportError::db(row.error()));
    if (!in_pack) return std::optional<Target>();
    t.pack = std::move(in_pack);
    return std::optional(std::move(t));
  }

  ImportResult<Purpose> purpose_of(const Target& t) {
    if (t.stored) return t.stored->purpose;
    if (const auto it = types_.find(t.pack->doc_type_id); it != types_.end()) return it->second->purpose;
    DbResult<DocType> type = select_doc_type_by_id(db_, t.pack->doc_type_id);
    if (!type) return unexpected(ImportError::db(type.error()));
    return type->purpose;
  }

  // What the document's balance is made of before the pack's payments.
  ImportResult<BalanceAmounts> balance_before(const Target& t) {
    if (t.stored) return from_db(select_balance_amounts(db_, t.stored->id));
    BalanceAmounts a;
    std::optional<std::int64_t> totals_gross;
    if (const std::optional<std::string_view> packed = c_.document_totals.fields_of(t.pack->id)) {
      totals_gross = unpack_totals(*packed).gross;
    }
    const auto profile = profiles_.find(t.pack->profile_id);
    const bool inclusive = profile != profiles_.end() && profile->second->prices_include_tax;
    a.gross = imported_gross(totals_gross, t.pack->status,
                             inclusive ? t.pack->lines_gross_inclusive : t.pack->lines_gross);
    return a;
  }

  ImportResult<void> payments() {
    // Per paid document, held to what the payments' checks need (a book of
    // many paid documents keeps one of these for each): its balance so far
    // (none once it no longer computes) and the last payment that adds to
    // it, by its place in payments.json. A document passes the checks of its
    // record at its first new payment or the pack is refused there, so
    // nothing more of it is kept; the payments themselves are read one at a
    // time and not kept. Documents of the pack are known by their place in
    // it, others (this database's only) by id.
    struct Paid {
      ImportedBalance balance;
      std::uint64_t last = 0;
    };
    // In the order of each document's first new payment; a deque, so that
    // it never moves (and is never held twice) as it grows.
    std::deque<Paid> paid;
    // Where a document of the pack stands in `paid`, plus one (0: no new
    // payment yet): four bytes a document rather than a node a paid one.
    std::vector<std::uint32_t> pack_paid(c_.documents.size(), 0);
    std::unordered_map<std::string, std::uint32_t> stored_paid;
    std::uint64_t at = 0;
    std::optional<Target> void_paid;
    std::unordered_set<std::string> ids;
    ImportResult<void> walked = for_each_pack_payment(c_, [&](Payment&& p) -> ImportResult<void> {
      const std::uint64_t ordinal = at++;
      if (!ids.insert(p.id).second) return unexpected(id_twice(pack::kPayments, "payment", p.id));
      if (issued_twice_.contains(p.document_id)) return {};
      QV_ASSIGN_OR_RETURN(const bool there, payment_exists(p.id));
      if (there) return {};  // left unchanged
      QV_ASSIGN_OR_RETURN(const bool deleted, deleted_here_since(p.id));
      if (deleted) return {};  // left out
      const std::optional<std::size_t> in_pack = c_.documents.find(p.document_id);
      Paid* slot = nullptr;
      if (in_pack) {
        if (const std::uint32_t known = pack_paid[*in_pack]; known != 0) slot = &paid[known - 1];
      } else if (const auto known = stored_paid.find(p.document_id); known != stored_paid.end()) {
        slot = &paid[known->second];
      }
      if (slot == nullptr) {
        // The document's first new payment: its record is read once and
        // checked, however many payments it takes.
        QV_ASSIGN_OR_RETURN(const std::optional<Target> found, target_of(p.document_id));
        if (!found) {
          return unexpected(
              import_refusal(PackCheckId::payment_document_unknown, {{"id", p.id}, {"document", p.document_id}}));
        }
        const Target& target = *found;
        if (!carried(target.profile_id())) return unexpected(foreign("payment", p.id));
        // A void copy here with payments in the pack is named once the walk
        // is over, with all the pack's payments on it.
        if (target.status() == Status::void_ && target.stored && !target.duplicate_flag()) {
          void_paid = target;
          return unexpected(ImportError::refused("void"));
        }
        // The purpose is read only for a document that passes the rest.
        PaidDocument state{.duplicate_flag = target.duplicate_flag(),
                           .flagged_by_pack = target.pack_flags,
                           .status = target.status(),
                           .purpose = Purpose::sales};
        if (!first_refusal(PaymentFacts{.document = state, .amount = 0})) {
          QV_ASSIGN_OR_RETURN(state.purpose, purpose_of(target));
        }
        if (const PackCheckRow* refused = first_refusal(PaymentFacts{.document = state, .amount = p.amount})) {
          return unexpected(import_refusal(refused->id, {{"id", p.id}}));
        }
        QV_ASSIGN_OR_RETURN(const BalanceAmounts before, balance_before(target));
        QV_CHECK(paid.size() < std::numeric_limits<std::uint32_t>::max());
        const auto place = static_cast<std::uint32_t>(paid.size());
        paid.push_back(Paid{.balance = ImportedBalance(before)});
        slot = &paid.back();
        if (in_pack) {
          pack_paid[*in_pack] = place + 1;
        } else {
          stored_paid.emplace(p.document_id, place);
        }
      } else if (refuses(PackCheckId::payment_beyond_bound, PaymentFacts{.document = {}, .amount = p.amount})) {
        return unexpected(import_refusal(PackCheckId::payment_beyond_bound, {{"id", p.id}}));
      }
      slot->balance.add(p.amount);
      slot->last = ordinal;
      return {};
    });
    if (void_paid) {
      QV_ASSIGN_OR_RETURN(ImportError why, void_here_paid_in_pack(*void_paid));
      return unexpected(std::move(why));
    }
    QV_TRY(walked);
    for (const Paid& slot : paid) {
      if (refuses(PackCheckId::payment_balance, BalanceFacts{.computes = slot.balance.computes()})) {
        QV_ASSIGN_OR_RETURN(const std::string last, payment_id_at(slot.last));
        return unexpected(import_refusal(PackCheckId::payment_balance, {{"id", last}}));
      }
    }
    return {};
  }

  // A document void here, on which the pack records payments: the two
  // devices went apart (the commands refuse to void a paid document), and
  // the refusal names the document and every payment the pack would add.
  ImportResult<ImportError> void_here_paid_in_pack(const Target& target) {
    std::vector<Payment> added;
    QV_TRY(for_each_pack_payment(c_, [&](Payment&& p) -> ImportResult<void> {
      if (p.document_id != target.id()) return {};
      QV_ASSIGN_OR_RETURN(const bool there, payment_exists(p.id));
      QV_ASSIGN_OR_RETURN(const bool deleted, deleted_here_since(p.id));
      if (!there && !deleted) added.push_back(std::move(p));
      return {};
    }));
    QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> stored, meeting_.stored_document(target.id()));
    const std::string currency = stored ? stored->currency : std::string();
    return import_refusal(PackCheckId::paid_in_pack_void_here,
                          {{"name", document_name(stored ? stored->number_text : std::nullopt, target.id())},
                           {"payments", payments_text(added, currency, number_style_of(target.profile_id()))}});
  }

  // The id of the payment at `ordinal` in payments.json, read again.
  ImportResult<std::string> payment_id_at(std::uint64_t ordinal) {
    std::uint64_t at = 0;
    std::string id;
    QV_TRY(for_each_pack_payment(c_, [&](Payment&& p) -> ImportResult<void> {
      if (at++ == ordinal) id = std::move(p.id);
      return {};
    }));
    return id;
  }

  // Whether payment `id` was deleted here after the pack's copy was made:
  // the import leaves it out (pack_deletions.h), so nothing of it is
  // checked.
  ImportResult<bool> deleted_here_since(const std::string& id) {
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> deleted,
                        from_db(deletion_time(db_, DeletedKind::payment, id)));
    return deleted && *deleted > meeting_.pack_edit_time(record_kinds::kPayment, id);
  }

  // Whether the payments table has `id`, through one kept statement.
  ImportResult<bool> payment_exists(const std::string& id) {
    if (!payment_stmt_) {
      auto stmt = db_.prepare("SELECT 1 FROM payments WHERE id = ?1");
      if (!stmt) return unexpected(ImportError::db(DbError(std::move(stmt).error())));
      payment_stmt_ = std::move(stmt).value();
    }
    auto bound = payment_stmt_->bind_all(id);
    if (!bound) return unexpected(ImportError::db(DbError(std::move(bound).error())));
    auto row = payment_stmt_->step();
    if (!row) return unexpected(ImportError::db(DbError(std::move(row).error())));
    const bool there = *row;
    payment_stmt_->reset();
    return there;
  }

  Connection& db_;
  const PackContents& c_;
  PackMeeting meeting_;
  // The documents issued twice, met by documents() before payments().
  std::unordered_set<std::string> issued_twice_;
  std::unordered_map<std::string, const Profile*> profiles_;
  std::unordered_map<std::string, const DocType*> types_;
  std::unordered_map<std::string, const Party*> parties_;
  std::array<std::optional<Statement>, 6> owner_stmts_;
  std::optional<Statement> payment_stmt_;
  std::unordered_map<std::string, bool> check_codes_;
  // The PDF being checked, its room kept from one to the next.
  std::vector<std::uint8_t> pdf_bytes_;
};

}  // namespace

ImportResult<void> check_pack(Connection& db, const PackContents& contents) { return PackCheck(db, contents).run(); }

ImportedBalance::ImportedBalance(const BalanceAmounts& before) {
  if (MoneyResult<BalanceFigures> figures = balance_figures(before)) figures_ = *figures;
}

void ImportedBalance::add(std::int64_t amount) {
  // Added in the order balance_figures adds a document's payments: this
  // database's first, then the pack's in its order.
  if (!figures_) return;
  if (MoneyResult<std::int64_t> paid = checked_add(figures_->paid, amount)) {
    figures_->paid = *paid;
  } else {
    figures_.reset();
  }
}

bool ImportedBalance::computes() const { return figures_ && open_balance(*figures_).has_value(); }

std::optional<std::int64_t> imported_gross(const std::optional<std::int64_t>& totals_gross, Status status,
                                           const std::optional<std::int64_t>& lines_gross) {
  if (totals_gross) return totals_gross;
  if (status == Status::draft) return std::nullopt;
  return lines_gross;
}

bool totals_storable(const Totals& t) {
  bool ok = within_bound(t.net) && within_bound(t.discount) && within_bound(t.tax) && within_bound(t.gross);
  for (const TaxBreakdownRow& row : t.breakdown) ok = ok && within_bound(row.net) && within_bound(row.tax);
  return ok;
}

bool document_amounts_storable(bool lines_over_bound, const std::optional<Totals>& totals) {
  return !lines_over_bound && (!totals || totals_storable(*totals));
}

}  // namespace quorvane
