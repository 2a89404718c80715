// The XML text helper both package backends use: escaping and resolving references.
#include "spreadsheet/xml_text.h"

#include <gtest/gtest.h>

namespace spreadsheet {
namespace {

TEST(XmlText, UnescapeResolvesEntitiesAndCharacterReferences) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"a&amp;b&lt;c&gt;d&quot;e&apos;f", "a&b<c>d\"e'f"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#233;&#x20AC;&#x1F4C4;", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x84"},
      {"&#00000000000065;", "A"},  // zero-padded references are well-formed XML
      // Anything that is no reference to a character XML allows stays as it is.
      {"&#0;&#x110000;&#;&#x;&# 65;&#+65;&#x0x41;&#6A;", "&#0;&#x110000;&#;&#x;&# 65;&#+65;&#x0x41;&#6A;"},
      {"&nbsp; & &amp", "&nbsp; & &amp"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeXml(c.in), c.out) << c.in;
}

TEST(XmlText, EscapeRoundTrips) {
  const std::string text = "a&b<c>d\"e'f\xc3\xa9";
  EXPECT_EQ(EscapeXml(text), "a&amp;b&lt;c&gt;d\"e'f\xc3\xa9");
  EXPECT_EQ(EscapeXmlAttribute(text), "a&amp;b&lt;c&gt;d&quot;e&apos;f\xc3\xa9");
  EXPECT_EQ(UnescapeXml(EscapeXml(text)), text);
  EXPECT_EQ(UnescapeXml(EscapeXmlAttribute(text)), text);
}

}  // namespace
}  // namespace spreadsheet
