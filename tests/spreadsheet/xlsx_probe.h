// Reads a written workbook back for tests: cells, formulas, merges, names and raw parts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace spreadsheet::testing {

struct ProbedCell {
  std::string value;    // shared and inline strings resolved; numbers as written
  std::string formula;  // text of <f>, empty when none
  bool operator==(const ProbedCell&) const = default;
};

struct ProbedSheet {
  std::string name;
  std::string part;
  std::map<std::string, ProbedCell> cells;  // by address, "B2"
  std::vector<std::string> merges;
  std::string dimension;
};

struct ProbedBook {
  std::vector<ProbedSheet> sheets;
  std::map<std::string, std::string> names;  // "Name" or "Name@sheetIndex" -> formula
  int active_tab = 0;
  std::vector<std::string> parts;
  const ProbedSheet& Sheet(const std::string& name) const;
};

ProbedBook Probe(const std::string& path);
// One part of the package, as text; empty when absent.
std::string PartText(const std::string& path, const std::string& part);
// Values of row `row` from column A on, up to the last cell present ("" for gaps).
std::vector<std::string> RowValues(const ProbedSheet& sheet, int row);

// A fresh folder for one test, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string Fixture(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
void CopyFile(const std::string& from, const std::string& to);

}  // namespace spreadsheet::testing
