#include "render/reports/statement.h"

#include "locale/date.h"
#include "model/address.h"
#include "render/reports/orderings.h"
#include "render/reports/report_markup.h"

namespace quorvane {

MoneyResult<PartyStatement> group_statement_items(std::string_view party_name,
                                                  std::span<const StatementItem> items) {
  PartyStatement out{.party_name = std::string(party_name)};
  for (const StatementItem& item : items) {
    StatementGroup* group = nullptr;
    for (StatementGroup& g : out.groups) {
      if (g.code == item.currency) {
        group = &g;
        break;
      }
    }
    if (!group) group = &out.groups.emplace_back(StatementGroup{.code = item.currency});
    QV_ASSIGN_OR_RETURN(group->total, checked_add(group->total, item.balance));
    group->items.push_back(item);
  }
  sort_statement_groups(out.groups);
  for (StatementGroup& g : out.groups) sort_statement_items(g.items);
  return out;
}

std::string statement_markup(const Profile& profile, const PartyStatement& statement,
                             std::optional<std::string_view> date) {
  std::string out;
  append_document_head(out, "Statement of account " + statement.party_name);
  append_report_page_setup(out, profile.paper_size);
  // The page reads as it is tagged, from the top: its title (at the right),
  // who sends it, its date, whom it is for, the open items and their total;
  // the engine tags the content in the order it is written.
  out += "#align(right)[";
  append_title(out, 13, "Statement of account");
  out += "]\n";
  append_heading(out, 16, profile.display_name);
  // Who sends the statement, as on its documents: legal name and address.
  std::vector<std::string> issuer_lines;
  if (!profile.legal_name.empty() && profile.legal_name != profile.display_name) {
    issuer_lines.push_back(profile.legal_name);
  }
  if (std::optional<std::string> address = join_address(profile.address)) {
    std::string_view rest = *address;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      issuer_lines.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  // The name stands on a line of its own above them.
  if (!issuer_lines.empty()) out += "#linebreak()\n";
  for (const std::string& line : issuer_lines) {
    append_text_line(out, line);
    out += "#linebreak()\n";
  }
  append_space(out, 2);
  if (date) {
    append_text_line(out, "Date: " + format_date_by_style(*date, profile.date_style));
    out += "#linebreak()\n";
  }
  append_text_line(out, statement.party_name);
  append_space(out, 10);
  if (statement.groups.empty()) {
    append_text_line(out, "No open items.");
    return out;
  }
  static constexpr std::string_view kHeaders[] = {"Number", "Issue date", "Due date", "Balance"};
  for (const StatementGroup& g : statement.groups) {
    append_heading(out, 11, g.code);
    append_space(out, 2);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(g.items.size());
    for (const StatementItem& item : g.items) {
      // A credit line says so where an item owed says when it falls due.
      std::string due = item.credit    ? std::string("Credit")
                        : item.due_date ? format_date_by_style(*item.due_date, profile.date_style)
                                        : std::string();
      rows.push_back({item.number_text.value_or(""), format_date_by_style(item.issue_date, profile.date_style),
                      std::move(due), format_report_amount(item.balance, g.code, profile.number_style)});
    }
    out += report_table_markup(4, "(left, left, left, right)", kHeaders, rows);
    // The total names its currency: a statement in two currencies has two.
    append_right_bold_line(out, "Total: " + g.code + " " + format_report_amount(g.total, g.code, profile.number_style));
    append_space(out, 10);
  }
  return out;
}

}  // namespace quorvane
