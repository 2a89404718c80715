// The streamed content pass gives the same result however its input is cut into pieces.
#include "spreadsheet/ods/content_edit.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "ods/ods_probe.h"
#include "xlsx_probe.h"

namespace spreadsheet::ods {
namespace {

// Cuts xml into slices of `piece` bytes (the last one may be shorter), feeds them in order to one
// ContentRewriter and appends everything it emits; Finish is called once, after the last Feed.
std::string Rewrite(std::string_view xml, const ContentEdit& edit, size_t piece) {
  std::string out;
  ContentRewriter rewriter(edit, [&](std::string_view text) { out.append(text); });
  for (size_t at = 0; at < xml.size(); at += piece) rewriter.Feed(xml.substr(at, piece));
  rewriter.Finish();
  return out;
}

// Same slicing as Rewrite, but for a SheetNameReader, whose Finish returns the sheet names it
// collected.
std::vector<std::string> Names(std::string_view xml, size_t piece) {
  SheetNameReader reader;
  for (size_t at = 0; at < xml.size(); at += piece) reader.Feed(xml.substr(at, piece));
  return reader.Finish();
}

TEST(OdsContentPass, PiecesOfAnySizeGiveOneResult) {
  for (const char* fixture : {"names.ods", "structure.ods", "filter_notes_shapes.ods", "rules.ods"}) {
    std::string xml = testing::ReadZipPart(testing::Fixture(std::string("../ods/") + fixture), "content.xml");
    ASSERT_FALSE(xml.empty()) << fixture;
    // A comment with '>' inside and a value quoted with apostrophes, where pieces can cut them.
    xml.insert(xml.find("<office:body>"), "<!-- a > b --><office:scripts x='say \"hi\" >'/>");
    // One piece covering the whole text gives the reference names and, below, the reference output
    // that every smaller slicing must reproduce exactly.
    auto names = Names(xml, xml.size());
    ASSERT_FALSE(names.empty());
    ContentEdit edit{names, 0, {2, 3}};
    const std::string whole = Rewrite(xml, edit, xml.size());
    // The edit has to change the content; if the output equalled the input, matching results
    // across slicings would prove nothing.
    EXPECT_NE(whole, xml);
    // Pieces of 1 and 2 bytes cut inside every tag, attribute and comment, while 4096 usually
    // keeps whole elements together.
    for (size_t piece : {1, 2, 7, 64, 4096}) {
      EXPECT_EQ(Rewrite(xml, edit, piece), whole) << fixture << " in pieces of " << piece;
      EXPECT_EQ(Names(xml, piece), names) << fixture << " in pieces of " << piece;
    }
  }
}

TEST(OdsContentPass, DamagedContentIsAnError) {
  ContentEdit edit{{"Sheet1"}, 0, {1, 1}};
  // Each input is broken in one way: a mismatched end tag, an element never closed, an attribute
  // value never closed, and a declaration with no element after it.
  for (const char* xml : {"<a><b></a>", "<a>", "<a x=\"1></a>", "<?xml version=\"1.0\"?>"}) {
    EXPECT_THROW(Rewrite(xml, edit, 3), core::Error) << xml;
  }
}

}  // namespace
}  // namespace spreadsheet::ods
