// The open rows of `home_overview` as the back end writes them, from rows
// given as objects: texts shared by place, ids and numbers in the rows.

export function openRowList(open) {
  const texts = [];
  const places = new Map();
  const place = (text) => {
    if (text === null || text === undefined) return null;
    if (!places.has(text)) {
      places.set(text, texts.length);
      texts.push(text);
    }
    return places.get(text);
  };
  const rows = open.map((row) => [row.id, row.number_text ?? null, place(row.party_name ?? ""), place(row.due_date), place(row.currency)]);
  return { texts, rows };
}
