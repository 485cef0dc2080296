// Rows of `list_documents` as the back end writes them, made up in bulk for
// the records screen's tests and benchmark: a document's members, then
// `derived_status` and `total_minor`; and the compact records of the same
// documents that `list_document_rows` answers.

export const recordsProfileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
export const invoiceTypeId = "7d1c2b3a-0000-4000-8000-000000000001";
export const certificateTypeId = "7d1c2b3a-0000-4000-8000-000000000002";

const certificateLayout = { page: { size: "A4" }, blocks: [{ id: "b1", kind: "title" }, { id: "b2", kind: "signature" }] };
const invoiceLayout = { page: { size: "A4" }, blocks: [{ id: "b1", kind: "line_table" }, { id: "b2", kind: "totals" }] };

export function documentRow(fields = {}) {
  const status = fields.status ?? "issued";
  const invoice = (fields.doc_type_id ?? invoiceTypeId) === invoiceTypeId;
  return {
    id: fields.id ?? "doc-1",
    profile_id: recordsProfileId,
    doc_type_id: invoiceTypeId,
    purpose: invoice ? "sales" : "other",
    status,
    issuer: { display_name: "Acme", legal_name: "Acme Ltd", signer: { id: "S1", name: "Ada Lovelace" } },
    party: { name: "Bee Ltd" },
    lines: invoice ? [{ description: "Work", qty: "1", unit_price_minor: 12345, tax_rate: "20" }] : [],
    layout: invoice ? invoiceLayout : certificateLayout,
    issue_date: "2026-03-02",
    currency: "EUR",
    duplicate_flag: false,
    derived_status: status,
    total_minor: 12345,
    ...fields,
  };
}

// The compact record `list_document_rows` answers for a whole document row:
// what the records screen shows, with the total left out for a document
// that prints none (no lines and a layout without a shown totals block),
// and whether its layout prints its valid-until date.
export function rowRecord(row) {
  const blocks = row.layout?.blocks ?? [];
  const printsTotals = blocks.length === 0 || (row.lines ?? []).length > 0
    || blocks.some((block) => block.kind === "totals" && !block.hidden);
  const record = {
    id: row.id,
    doc_type_id: row.doc_type_id,
    number_text: row.number_text,
    status: row.status,
    duplicate_flag: row.duplicate_flag,
    party_name: row.party?.name ?? "",
    issue_date: row.issue_date,
    due_date: row.due_date,
    valid_until: row.valid_until,
    signer_id: row.signer_id,
    signer_name: row.status === "draft" ? undefined : row.issuer?.signer?.name,
    currency: row.currency,
    derived_status: row.derived_status,
    total_minor: printsTotals ? row.total_minor ?? null : null,
    // The rows here print what they hold unless a test says otherwise.
    valid_until_printed: row.valid_until === undefined ? undefined : row.valid_until_printed ?? true,
    due_date_printed: row.due_date === undefined ? undefined : row.due_date_printed ?? true,
  };
  for (const key of Object.keys(record)) if (record[key] === undefined) delete record[key];
  return record;
}

// Records as `list_document_rows` and a page of `list_document_page` answer
// them: the shared texts once, each row an array naming them by place (the
// due date's printed member is a page's).
export function rowList(records) {
  const texts = [];
  const places = new Map();
  const place = (text) => {
    if (text === undefined || text === null) return null;
    if (!places.has(text)) {
      places.set(text, texts.length);
      texts.push(text);
    }
    return places.get(text);
  };
  const rows = records.map((r) => [
    r.id, place(r.doc_type_id), r.number_text ?? null, place(r.status), r.duplicate_flag ? 1 : 0, place(r.party_name),
    place(r.issue_date), place(r.due_date), place(r.valid_until), place(r.signer_id), place(r.signer_name),
    place(r.currency), place(r.derived_status), r.total_minor ?? null,
    r.valid_until_printed === undefined ? null : r.valid_until_printed ? 1 : 0,
    r.due_date_printed === undefined ? null : r.due_date_printed ? 1 : 0,
  ]);
  return { texts, rows };
}

// `count` rows, newest first, a mix of statuses, parties, dates and types.
export function manyRows(count) {
  const statuses = ["issued", "sent", "paid", "part_paid", "overdue", "void", "draft"];
  const rows = [];
  for (let i = count; i >= 1; i -= 1) {
    const status = statuses[i % statuses.length];
    const day = String((i % 28) + 1).padStart(2, "0");
    const month = String((i % 12) + 1).padStart(2, "0");
    const certificate = i % 5 === 0;
    rows.push(documentRow({
      id: `doc-${i}`,
      doc_type_id: certificate ? certificateTypeId : invoiceTypeId,
      status: status === "draft" ? "draft" : status === "void" ? "void" : status === "sent" ? "sent" : "issued",
      derived_status: status,
      number_text: status === "draft" ? undefined : `${certificate ? "CRT" : "INV"}-${i}`,
      party: { name: `Party ${(i * 7919) % 997}` },
      issue_date: `2025-${month}-${day}`,
      due_date: i % 3 === 0 ? undefined : `2026-${month}-${day}`,
      valid_until: certificate ? `2026-${month}-${day}` : undefined,
      total_minor: certificate ? 0 : (i * 104729) % 10000000,
      currency: i % 4 === 0 ? "USD" : "EUR",
    }));
  }
  return rows;
}
