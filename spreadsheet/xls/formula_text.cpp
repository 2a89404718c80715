// Formula tokens shown as A1 text.
#include "spreadsheet/xls/formula_text.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/workbook_globals.h"

namespace spreadsheet::xls {

namespace {

// Name and argument count of a built-in function, found by its index in ptgFunc and ptgFuncVar
// tokens.
struct Function {
  const char* name;
  // Used only when the token carries no count of its own; ptgFuncVar states its count in the
  // token.
  int arguments;  // for fixed-argument calls (ptgFunc)
};

// Built once on first use; an index missing from the table prints as FUNC followed by the index
// and, under ptgFunc, takes one argument.
const std::map<int, Function>& Functions() {
  static const std::map<int, Function> table = {
      {0, {"COUNT", 1}},         {1, {"IF", 3}},       {2, {"ISNA", 1}},      {3, {"ISERROR", 1}},
      {4, {"SUM", 1}},           {5, {"AVERAGE", 1}},  {6, {"MIN", 1}},       {7, {"MAX", 1}},
      {8, {"ROW", 1}},           {9, {"COLUMN", 1}},   {10, {"NA", 0}},       {15, {"SIN", 1}},
      {16, {"COS", 1}},          {19, {"PI", 0}},      {20, {"SQRT", 1}},     {24, {"ABS", 1}},
      {25, {"INT", 1}},          {27, {"ROUND", 2}},   {28, {"LOOKUP", 2}},   {29, {"INDEX", 2}},
      {32, {"LEN", 1}},          {36, {"AND", 1}},     {37, {"OR", 1}},       {38, {"NOT", 1}},
      {39, {"MOD", 2}},          {48, {"TEXT", 2}},    {64, {"MATCH", 2}},    {65, {"DATE", 3}},
      {74, {"NOW", 0}},          {78, {"OFFSET", 3}},  {100, {"CHOOSE", 2}},  {101, {"HLOOKUP", 3}},
      {102, {"VLOOKUP", 3}},     {112, {"LOWER", 1}},  {113, {"UPPER", 1}},   {115, {"LEFT", 2}},
      {116, {"RIGHT", 2}},       {169, {"COUNTA", 1}}, {183, {"PRODUCT", 1}}, {221, {"TODAY", 0}},
      {336, {"CONCATENATE", 1}}, {345, {"SUMIF", 3}},  {346, {"COUNTIF", 2}},
  };
  return table;
}

// Up to 15 significant digits with no trailing zeros, so 0.5 prints as "0.5" and 1e20 as "1e+20".
std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// One cell end of a reference; `offsets` when relative parts count from (row, column).
std::string End(ByteView data, std::size_t row_at, std::size_t col_at, bool offsets, int row, int column) {
  // Bit 15 of the column field marks a relative row, bit 14 a relative column, and the low 14 bits
  // hold the column.
  const std::uint16_t field = U16(data, col_at);
  const bool row_relative = field & 0x8000;
  const bool column_relative = field & 0x4000;
  int r = U16(data, row_at);
  int c = field & 0x3FFF;
  // With offsets, a relative row field is a signed 16-bit offset from the formula's row: row 5
  // with 0xFFFF gives 4.
  if (offsets && row_relative) r = (row + static_cast<std::int16_t>(r)) & 0xFFFF;
  // A relative column offset is only the low byte, read as signed 8-bit: column 2 with 0xFE gives
  // 0.
  if (offsets && column_relative) c = (column + static_cast<std::int8_t>(c & 0xFF)) & 0xFF;
  return CellText(r, c, row_relative, column_relative);
}

}  // namespace

// A "$" goes before each absolute part: (6, 1, false, false) gives "$B$7".
std::string CellText(int row, int column, bool row_relative, bool column_relative) {
  return (column_relative ? "" : "$") + refs::ColumnLetters(column + 1) + (row_relative ? "" : "$") +
         std::to_string(row + 1);
}

// Reads the tokens as reverse Polish notation: operands push their text, and operators and
// functions pop their operands and push the combined text.
std::string FormulaText(ByteView rgce, const FormulaNames& names, int row, int column) {
  // Indexed by id minus 0x03, for the ids 0x03 through 0x11; 0x05 gives "*", and the last three
  // are intersection, union and range.
  static const char* const kOperators[] = {
      "+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
  std::vector<std::string> stack;
  // An empty stack yields "?" instead of failing, so a short formula still prints.
  const auto pop = [&stack]() {
    if (stack.empty()) return std::string("?");
    std::string top = std::move(stack.back());
    stack.pop_back();
    return top;
  };
  // An EXTERNSHEET index with no entry prints as "?!".
  const auto sheet_of = [&names](std::size_t xti) {
    const std::string name = xti < names.xti_sheets.size() ? names.xti_sheets[xti] : "?";
    return name + "!";
  };
  std::size_t pos = 0;
  while (pos < rgce.size()) {
    const auto size = TokenDataSize(rgce, pos);
    // A token that cannot be sized stops the walk, and the whole formula shows as "?".
    if (!size) return "?";
    const std::uint8_t id = rgce[pos];
    const std::size_t d = pos + 1;
    if (id >= 0x03 && id <= 0x11) {
      // The right operand was pushed last, so it is popped first.
      std::string right = pop();
      std::string left = pop();
      stack.push_back(left + kOperators[id - 0x03] + right);
    } else if (id == 0x12) {
      stack.push_back("+" + pop());
    } else if (id == 0x13) {
      stack.push_back("-" + pop());
    } else if (id == 0x14) {
      stack.push_back(pop() + "%");
    } else if (id == 0x15) {
      stack.push_back("(" + pop() + ")");
    } else if (id == 0x16) {
      // A missing argument pushes empty text, so IF(A1,,B1) keeps its empty slot.
      stack.emplace_back();
    } else if (id == ptg::kStr) {
      // A character count, then a flag byte whose bit 0 means two bytes per character.
      const std::size_t chars = rgce[d];
      const bool high = rgce[d + 1] & 1;
      stack.push_back("\"" + DecodeString(rgce.subspan(d + 2, chars * (high ? 2 : 1)), high) + "\"");
    } else if (id == ptg::kAttr) {
      // Only an attribute token with bit 0x10 set adds text, as a SUM of the top entry; the other
      // attribute tokens push nothing.
      if (rgce[d] & 0x10) stack.push_back("SUM(" + pop() + ")");
    } else if (id == 0x1C) {
      stack.push_back(ErrorText(rgce[d]));
    } else if (id == 0x1D) {
      stack.push_back(rgce[d] ? "TRUE" : "FALSE");
    } else if (id == 0x1E) {
      stack.push_back(std::to_string(U16(rgce, d)));
    } else if (id == 0x1F) {
      double value = 0;
      std::memcpy(&value, rgce.data() + d, 8);
      stack.push_back(Number(value));
    } else if (id == ptg::kExp || id == ptg::kTbl) {
      stack.push_back((id == ptg::kExp ? "{=" : "{TABLE ") + CellText(U16(rgce, d), U16(rgce, d + 2)) + "}");
    } else if (id >= 0x20) {
      const std::uint8_t base = ptg::Base(id);
      switch (base) {
        case 0x20: stack.push_back("{array}"); break;
        case 0x21:
        case 0x22: {
          // ptgFunc keeps the function index at d, ptgFuncVar at d + 1 after its count byte; bit
          // 15 is dropped.
          const int index = (base == 0x21 ? U16(rgce, d) : U16(rgce, d + 1)) & 0x7FFF;
          const auto known = Functions().find(index);
          // For ptgFuncVar the count is the low 7 bits: a SUM of three arguments stores 3.
          int arguments = base == 0x22 ? (rgce[d] & 0x7F) : (known != Functions().end() ? known->second.arguments : 1);
          std::vector<std::string> args(static_cast<std::size_t>(arguments));
          // Fills from the last argument back, so the arguments print left to right.
          for (int i = arguments - 1; i >= 0; --i) args[static_cast<std::size_t>(i)] = pop();
          std::string text = known != Functions().end() ? known->second.name : "FUNC" + std::to_string(index);
          text += "(";
          for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + args[i];
          stack.push_back(text + ")");
          break;
        }
        case 0x23: {
          const std::size_t index = U16(rgce, d);
          // Names are counted from 1, so index 0 and any index past the list show "?name".
          stack.push_back(index >= 1 && index <= names.defined_names.size() ? names.defined_names[index - 1] : "?name");
          break;
        }
        case 0x24: stack.push_back(End(rgce, d, d + 2, false, row, column)); break;
        case 0x2C: stack.push_back(End(rgce, d, d + 2, true, row, column)); break;
        case 0x25:
          // An area stores its first row, its last row, its first column and its last column, in
          // that order.
          stack.push_back(End(rgce, d, d + 4, false, row, column) + ":" + End(rgce, d + 2, d + 6, false, row, column));
          break;
        case 0x2D:
          stack.push_back(End(rgce, d, d + 4, true, row, column) + ":" + End(rgce, d + 2, d + 6, true, row, column));
          break;
        case 0x2A:
        case 0x2B: stack.push_back("#REF!"); break;
        case 0x3A: stack.push_back(sheet_of(U16(rgce, d)) + End(rgce, d + 2, d + 4, false, row, column)); break;
        case 0x3B:
          // After the EXTERNSHEET index come both rows, then both column fields.
          stack.push_back(sheet_of(U16(rgce, d)) + End(rgce, d + 2, d + 6, false, row, column) + ":" +
                          End(rgce, d + 4, d + 8, false, row, column));
          break;
        case 0x3C:
        case 0x3D: stack.push_back(sheet_of(U16(rgce, d)) + "#REF!"); break;
        case 0x39: stack.push_back("?namex"); break;
        default: break;  // memory-area wrappers carry no text of their own
      }
    }
    // Moves past the id byte and the token's data.
    pos += 1 + *size;
  }
  std::string text;
  // A well-formed formula leaves one entry; any leftover entries are joined in stack order.
  for (const std::string& part : stack) text += part;
  return text;
}

}  // namespace spreadsheet::xls
