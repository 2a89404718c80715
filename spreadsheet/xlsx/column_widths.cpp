// Column widths of a worksheet in drawing units, for placing objects by position rather than by cell.
#include "spreadsheet/xlsx/column_widths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace spreadsheet::xlsx {
namespace {

// Widths are stored in characters of the default font; the usual one (Calibri 11) has digits 7
// pixels wide, and a pixel is 9525 EMU at 96 dpi.
constexpr double kDigitPixels = 7;
constexpr long long kEmuPerPixel = 9525;
constexpr int kMaxColumns = 16384;
// Offsets come from the file; anything beyond this is nonsense and is held here (no overflow).
constexpr long long kMaxOffset = 1LL << 40;

long long CharactersToEmu(double characters) {
  double pixels = std::trunc((256 * characters + std::trunc(128 / kDigitPixels)) / 256 * kDigitPixels);
  return static_cast<long long>(pixels) * kEmuPerPixel;
}

struct Element {
  std::string_view name;        // local name
  std::string_view attributes;  // the text between the name and the closing '>'
};

// The elements of a short stretch of XML, start tags only; enough for <cols> and <sheetFormatPr>.
template <class Visit>
void ForEachStartTag(std::string_view xml, Visit visit) {
  for (size_t lt = xml.find('<'); lt != std::string_view::npos; lt = xml.find('<', lt + 1)) {
    size_t end = xml.find('>', lt);
    if (end == std::string_view::npos) return;
    std::string_view tag = xml.substr(lt + 1, end - lt - 1);
    if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!') continue;
    size_t name_end = tag.find_first_of(" \t\r\n/");
    std::string_view name = tag.substr(0, name_end);
    if (size_t colon = name.find(':'); colon != std::string_view::npos) name = name.substr(colon + 1);
    visit(Element{name, name_end == std::string_view::npos ? std::string_view() : tag.substr(name_end)});
  }
}

std::string_view AttributeValue(std::string_view attributes, std::string_view name) {
  for (size_t at = attributes.find(name); at != std::string_view::npos; at = attributes.find(name, at + 1)) {
    bool starts = at == 0 || attributes[at - 1] == ' ' || attributes[at - 1] == '\t' || attributes[at - 1] == '\n' ||
                  attributes[at - 1] == '\r';
    size_t eq = at + name.size();
    while (eq < attributes.size() && (attributes[eq] == ' ' || attributes[eq] == '\t')) ++eq;
    if (!starts || eq >= attributes.size() || attributes[eq] != '=') continue;
    size_t quote = attributes.find_first_of("\"'", eq);
    if (quote == std::string_view::npos) return {};
    size_t close = attributes.find(attributes[quote], quote + 1);
    if (close == std::string_view::npos) return {};
    return attributes.substr(quote + 1, close - quote - 1);
  }
  return {};
}

double Number(std::string_view text, double fallback) {
  if (text.empty()) return fallback;
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() || !std::isfinite(value) || value < 0 || value > 65535 ? fallback : value;
}

bool Flag(std::string_view text) { return text == "1" || text == "true"; }

}  // namespace

ColumnWidths ColumnWidths::FromWorksheet(std::string_view sheet_xml) {
  std::string_view head = sheet_xml.substr(0, sheet_xml.find("sheetData"));
  ColumnWidths widths;
  // Without a stated default, a column is 8 characters plus 5 pixels of padding.
  widths.default_width_ = 64 * kEmuPerPixel;
  ForEachStartTag(head, [&](const Element& e) {
    if (e.name == "sheetFormatPr") {
      double base = Number(AttributeValue(e.attributes, "baseColWidth"), 8);
      widths.default_width_ = static_cast<long long>(std::trunc(base * kDigitPixels + 5)) * kEmuPerPixel;
      if (base == 8) widths.default_width_ = 64 * kEmuPerPixel;
      if (auto stated = AttributeValue(e.attributes, "defaultColWidth"); !stated.empty())
        widths.default_width_ = CharactersToEmu(Number(stated, 8.43));
    } else if (e.name == "col") {
      int min = static_cast<int>(Number(AttributeValue(e.attributes, "min"), 0));
      int max = static_cast<int>(Number(AttributeValue(e.attributes, "max"), 0));
      if (min < 1 || max < min) return;
      max = std::min(max, kMaxColumns);
      long long width = Flag(AttributeValue(e.attributes, "hidden")) ? 0 : -1;
      if (width < 0) {
        auto stated = AttributeValue(e.attributes, "width");
        width = stated.empty() ? -1 : CharactersToEmu(Number(stated, 0));
      }
      if (width < 0) return;
      for (int c = min; c <= max; ++c) widths.widths_[c - 1] = width;
    }
  });
  return widths;
}

long long ColumnWidths::Width(int column0) const {
  auto found = widths_.find(column0);
  return found == widths_.end() ? default_width_ : found->second;
}

long long ColumnWidths::PositionBefore(const ColumnPoint& point) const {
  long long x = 0;
  int column = std::min(std::max(point.column, 0), kMaxColumns);
  if (widths_.empty()) {
    x = default_width_ * column;
  } else {
    for (int c = 0; c < column; ++c) x += Width(c);
  }
  return x + std::clamp(point.offset, 0LL, kMaxOffset);
}

long long ColumnWidths::WidthAfter(int column0, const refs::ColumnDeletion& deletion) const {
  const int old = refs::ZeroBasedColumns{deletion}.Origin(column0);
  return old >= kMaxColumns ? default_width_ : Width(old);
}

long long ColumnWidths::PositionAfter(const ColumnPoint& point, const refs::ColumnDeletion& deletion) const {
  long long x = 0;
  int column = std::min(std::max(point.column, 0), kMaxColumns);
  for (int c = 0; c < column; ++c) x += WidthAfter(c, deletion);
  return x + std::clamp(point.offset, 0LL, kMaxOffset);
}

ColumnPoint ColumnWidths::PointAfter(long long position, const refs::ColumnDeletion& deletion) const {
  ColumnPoint point;
  long long left = std::clamp(position, 0LL, kMaxColumns * kMaxOffset);
  while (point.column < kMaxColumns - 1) {
    long long width = WidthAfter(point.column, deletion);
    if (left < width) break;
    left -= width;
    ++point.column;
  }
  point.offset = left;
  return point;
}

}  // namespace spreadsheet::xlsx
