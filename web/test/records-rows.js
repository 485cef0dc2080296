// Rows of `list_documents` as the back end writes them, made up in bulk for
// the records screen's tests and benchmark: a document's members, then
// `derived_status` and `total_minor`.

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
