// A worksheet part too large to hold: streamed from the package through the cell-table rewrite.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "spreadsheet/xlsx/column_edit.h"
#include "spreadsheet/xlsx/metadata.h"
#include "spreadsheet/xlsx/package.h"

namespace spreadsheet::xlsx {

// Worksheet parts from this inflated size on are streamed; smaller ones are rewritten in memory.
inline constexpr std::uint64_t kStreamedWorksheetSize = 4u << 20;
// How much of a streamed worksheet's start is read for what precedes its cell table (<cols>).
inline constexpr std::size_t kWorksheetHeadLimit = 1u << 20;

// What RewriteWorksheet gives for the stored part, byte for byte once inflated, and the same
// errors, but inflated, rewritten and deflated in pieces of `piece_size` (the deflating on a thread
// of its own), so that memory stays the same whatever the size of the sheet. nullopt when the
// part does not change. `mentions_protection`, when given, is set when the XML after the cell
// table may hold a sheet protection, which the caller then checks on the whole part.
std::optional<StreamedPart> StreamWorksheet(const Package& package, std::string_view part, const ColumnEdit& edit,
                                            int host_sheet, const std::set<std::string>& dropped_tables,
                                            const CellMetadata* metadata, bool* mentions_protection = nullptr,
                                            std::size_t piece_size = std::size_t{1} << 20);

}  // namespace spreadsheet::xlsx
