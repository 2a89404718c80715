// Reads what an .ods file holds, for tests: parts, and each sheet as a grid of cell texts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace spreadsheet::testing {

// One part of a zip package; empty when absent.
std::string ReadZipPart(const std::string& path, const std::string& part);
// Entry names in archive order.
std::vector<std::string> ZipEntryNames(const std::string& path);

struct OdsSheet {
  std::string name;
  // rows of cells: the formula when there is one, else the text; "~" for a covered cell;
  // a merge's first cell ends in "{columns x rows}". Trailing empty cells are left out.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> column_styles;  // one per column, repeats expanded
};

std::vector<OdsSheet> ProbeOds(const std::string& path);

}  // namespace spreadsheet::testing
