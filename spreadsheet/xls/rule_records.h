// Rule records of an edited worksheet: conditional formats (CONDFMT, CF, CONDFMT12, CF12, CFEX) and data validation
// (DVAL, DV).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "spreadsheet/xls/sheet_records.h"

namespace spreadsheet::xls {

// A CONDFMT's rules follow it as CF records, and CFEX records refer back to it by id, so the
// family keeps what it decided about the header it last saw. Each function takes one record's
// body and returns the body to write, or nullopt when the record goes.
class RuleRecords {
 public:
  explicit RuleRecords(const SheetColumns& columns) : columns_(columns) {}

  // CONDFMT (header 0) and CONDFMT12 (header 12): its ranges follow the columns; when none is
  // left it goes with its rules.
  std::optional<Bytes> CondFmt(const Bytes& data, std::uint16_t type, std::size_t header);
  std::optional<Bytes> Cf(Bytes body);
  std::optional<Bytes> Cf12(Bytes body);
  std::optional<Bytes> CfEx(ByteView data);
  // DV: its ranges follow the columns and its formulas count from the first of them.
  std::optional<Bytes> Dv(Bytes data);

  // DVAL counts the DV records after it; the count of those kept, written into its body.
  void CountValidations(MutableBytes dval_body) const;

 private:
  const SheetColumns& columns_;
  std::size_t drop_rules_ = 0;
  std::set<std::uint16_t> dropped_ids_;
  std::map<std::uint16_t, Range> kept_bounds_;  // CONDFMT id -> its bounding range after the deletion
  bool drop_next_cf12_ = false;
  int rule_base_ = 0;
  int rule_base_after_ = 0;
  std::size_t validations_kept_ = 0;
};

}  // namespace spreadsheet::xls
