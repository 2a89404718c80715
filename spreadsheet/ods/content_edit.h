// The column deletion over content.xml, which holds every sheet: read and written in one streamed pass.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/refs/column_shift.h"

namespace spreadsheet::ods {

struct ContentEdit {
  std::vector<std::string> sheet_names;
  int edited_sheet = 0;
  refs::ColumnDeletion deletion{0, -1};
};

// Takes content.xml in pieces and hands the edited text on in pieces. Throws core::Error when
// the deletion is refused (it would cut an array formula) or the content is damaged; the
// caller then discards what was written.
class ContentRewriter {
 public:
  ContentRewriter(ContentEdit edit, std::function<void(std::string_view)> sink);
  ~ContentRewriter();
  void Feed(std::string_view piece);
  void Finish();

 private:
  class Pass;
  std::unique_ptr<Pass> pass_;
};

// The names of the sheets, in order, from content.xml handed over in pieces.
class SheetNameReader {
 public:
  SheetNameReader();
  ~SheetNameReader();
  void Feed(std::string_view piece);
  std::vector<std::string> Finish();

 private:
  class Pass;
  std::unique_ptr<Pass> pass_;
};

// Any other XML part (a chart's content, styles.xml): cell references in the attributes that
// carry them are adjusted; nothing else changes. Returns the text unchanged when nothing moves.
std::string AdjustReferencesInPart(std::string_view xml, const ContentEdit& edit);

}  // namespace spreadsheet::ods
