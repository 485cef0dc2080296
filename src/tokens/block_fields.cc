/*
 * Looks up block fields and labels by linear scan of the constant tables, and reads a field's
 * printed value. A value is found in two steps: kind and name select a row, then the row's token
 * is read from the context, so meta "number" reads "doc_number". Compile-time checks over the same
 * tables stop the build when a row breaks what these lookups rely on.
 */
#include "tokens/block_fields.h"

namespace quorvane {

namespace {

constexpr bool is_text_token(std::string_view name) {
  for (const auto& token : TOKENS) {
    // Prefix tokens such as "yyyy" also have mark none, so the mark alone would let them through.
    if (token.name == name) return token.mark == TokenMark::none && !token.prefix_only;
  }
  return false;
}

constexpr bool every_field_reads_a_text_token() {
  for (const auto& field : BLOCK_FIELDS) {
    if (!is_text_token(field.token)) return false;
  }
  return true;
}
static_assert(every_field_reads_a_text_token(),
              "every block field reads the value of a body token that is text");

constexpr bool each_field_once() {
  for (std::size_t i = 0; i < BLOCK_FIELDS.size(); ++i) {
    for (std::size_t j = i + 1; j < BLOCK_FIELDS.size(); ++j) {
      const auto& a = BLOCK_FIELDS[i];
      const auto& b = BLOCK_FIELDS[j];
      // Both parts must match: "address" may stand under issuer and party. Uniqueness within a
      // kind makes the first match in find_block_field the sole one.
      if (a.kind == b.kind && a.name == b.name) return false;
    }
  }
  return true;
}
static_assert(each_field_once(), "a kind lists each field once");

constexpr bool each_label_once() {
  for (std::size_t i = 0; i < BLOCK_LABELS.size(); ++i) {
    for (std::size_t j = i + 1; j < BLOCK_LABELS.size(); ++j) {
      const auto& a = BLOCK_LABELS[i];
      const auto& b = BLOCK_LABELS[j];
      if (a.kind == b.kind && a.key == b.key) return false;
    }
  }
  return true;
}
static_assert(each_label_once(), "a kind has each label key once");

}  // namespace

const BlockFieldDef* find_block_field(std::string_view kind, std::string_view name) {
  for (const auto& field : BLOCK_FIELDS) {
    // The pointer is into a constant table, so it stays valid for the whole run and is not the
    // caller's to free.
    if (field.kind == kind && field.name == name) return &field;
  }
  return nullptr;
}

const BlockLabelDef* find_block_label(std::string_view kind, std::string_view key) {
  for (const auto& label : BLOCK_LABELS) {
    if (label.kind == kind && label.key == key) return &label;
  }
  return nullptr;
}

std::optional<std::string_view> block_field_value(std::string_view kind, std::string_view name,
                                                  const TokenContext& context) {
  const BlockFieldDef* field = find_block_field(kind, name);
  if (field == nullptr) return std::nullopt;
  // Compares printed texts, so a supply date and issue date both printed "2026-01-15" drop the
  // line. The right side always holds a value, so an absent supply date never equals it, even when
  // the issue date is empty.
  if (field->rule == FieldRule::unless_issue_date &&
      token_text(field->token, context) == std::optional<std::string_view>(context.values.issue_date)) {
    return std::nullopt;
  }
  return token_text(field->token, context);
}

}  // namespace quorvane
