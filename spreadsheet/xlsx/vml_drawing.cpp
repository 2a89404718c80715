// Legacy VML drawings: comment boxes and form controls, edited as text since such files are
// often not well-formed XML.
#include <charconv>
#include <vector>

#include "spreadsheet/xlsx/parts.h"

namespace spreadsheet::xlsx {
namespace {

std::string_view Between(std::string_view s, std::string_view open, std::string_view close, size_t& begin) {
  begin = s.find(open);
  if (begin == std::string_view::npos) return {};
  begin += open.size();
  size_t end = s.find(close, begin);
  if (end == std::string_view::npos) {
    begin = std::string_view::npos;
    return {};
  }
  return s.substr(begin, end - begin);
}

std::optional<int> ToInt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.remove_suffix(1);
  int value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return value;
}

// Rewrites one shape; empty result when the shape goes.
std::string EditShape(std::string_view shape, const ColumnEdit& edit, bool& changed) {
  std::string out(shape);
  size_t at;
  std::string_view column_text = Between(out, "<x:Column>", "</x:Column>", at);
  bool is_note = out.find("ObjectType=\"Note\"") != std::string::npos;
  if (at != std::string_view::npos) {
    if (auto column = ToInt(column_text)) {
      auto moved = edit.Column(*column + 1);
      if (!moved && is_note) {
        changed = true;
        return {};
      }
      int new_column = moved ? *moved - 1 : edit.ZeroBasedAnchor(*column);
      if (new_column != *column) {
        out.replace(at, column_text.size(), std::to_string(new_column));
        changed = true;
      }
    }
  }
  std::string_view anchor = Between(out, "<x:Anchor>", "</x:Anchor>", at);
  if (at != std::string_view::npos) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i <= anchor.size()) {
      size_t j = anchor.find(',', i);
      if (j == std::string_view::npos) j = anchor.size();
      fields.emplace_back(anchor.substr(i, j - i));
      i = j + 1;
    }
    if (fields.size() == 8) {
      auto left = ToInt(fields[0]), right = ToInt(fields[4]);
      if (left && right) {
        int new_left = edit.ZeroBasedAnchor(*left), new_right = edit.ZeroBasedAnchor(*right);
        if (new_left != *left || new_right != *right) {
          if (!edit.Column(*left + 1)) fields[1] = "0";
          if (!edit.Column(*right + 1)) fields[5] = "0";
          if (new_right <= new_left) {
            new_right = new_left + 1;
            fields[5] = "0";
          }
          fields[0] = " " + std::to_string(new_left);
          fields[4] = " " + std::to_string(new_right);
          fields[0].erase(0, 1);
          std::string joined;
          for (size_t k = 0; k < fields.size(); ++k) {
            if (k) joined += ',';
            joined += fields[k];
          }
          out.replace(at, anchor.size(), joined);
          changed = true;
        }
      }
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> RewriteVmlDrawing(std::string_view vml, const ColumnEdit& edit) {
  std::string out;
  out.reserve(vml.size());
  bool changed = false;
  size_t pos = 0;
  while (true) {
    size_t open = vml.find("<v:shape ", pos);
    if (open == std::string_view::npos) break;
    size_t close = vml.find("</v:shape>", open);
    if (close == std::string_view::npos) break;
    close += 10;
    out.append(vml.substr(pos, open - pos));
    out += EditShape(vml.substr(open, close - open), edit, changed);
    pos = close;
  }
  if (!changed) return std::nullopt;
  out.append(vml.substr(pos));
  return out;
}

}  // namespace spreadsheet::xlsx
