// Structured references to table columns (Sales[Amount], [@Amount], Sales[[#Headers],[A]:[C]]).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spreadsheet::refs {

// One column of a table as the table lists it before a column deletion.
struct TableColumn {
  std::string name;  // as the table part holds it, without formula escapes
  bool deleted = false;
};

// A table that loses columns to a deletion, with all its columns in their old order.
struct TableEdit {
  std::string name;  // the name formulas use (the display name)
  std::vector<TableColumn> columns;

  // Every column goes, and the table with them.
  bool WhollyDeleted() const;
  // Index of the column with this name (unescaped; compared ignoring ASCII case).
  std::optional<size_t> Find(std::string_view column_name) const;
};

// The first of `tables` named `name`, ignoring ASCII case as table names are; nullptr if none.
const TableEdit* FindTable(const std::vector<TableEdit>& tables, std::string_view name);

// The bracketed part of one structured reference to `table` ("[Amount]", "[@Amount]",
// "[[#This Row],[Amount]:[Total]]"), from its '[' to the matching ']'. Returns nullopt when the
// reference becomes #REF!: it names a deleted column, its column span is wholly deleted, or the
// whole table goes. A span that keeps some columns is renamed to the nearest surviving ends.
// Anything else, including text that does not parse and unknown column names, comes back as
// written.
std::optional<std::string> AdjustStructuredReference(std::string_view brackets, const TableEdit& table);

// Column names in brackets escape [, ], # and ' with a leading '.
std::string EscapeColumnName(std::string_view name);
std::string UnescapeColumnName(std::string_view text);

}  // namespace spreadsheet::refs
