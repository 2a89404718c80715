// Tests of the settings store and of the conversions of stored texts.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/error.h"

namespace {

struct BooleanCase {
  const char* text;
  bool expected;
};

// gtest uses this to name each parameter by its text in failure messages.
void PrintTo(const BooleanCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ToBooleanAccepts : public testing::TestWithParam<BooleanCase> {};

TEST_P(ToBooleanAccepts, WordsInAnyCaseAndNumbers) {
  EXPECT_EQ(app::ToBoolean(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// The cases show that letter case is ignored, surrounding blanks are trimmed, any non-zero number
// counts as true ("-1", "2.5"), and zero in any form counts as false ("0.0").
INSTANTIATE_TEST_SUITE_P(Texts, ToBooleanAccepts,
                         testing::Values(BooleanCase{"True", true}, BooleanCase{"False", false},
                                         BooleanCase{"TRUE", true}, BooleanCase{"fAlSe", false},
                                         BooleanCase{" true ", true}, BooleanCase{"1", true}, BooleanCase{"0", false},
                                         BooleanCase{"-1", true}, BooleanCase{"2.5", true}, BooleanCase{"0.0", false}));

// Empty or blank text, other words, and a valid word or number followed by extra characters all
// throw core::Error.
TEST(ToBoolean, RefusesOtherTexts) {
  for (const char* text : {"", "   ", "yes", "Truex", "1x", "on"})
    EXPECT_THROW(app::ToBoolean(QString::fromUtf8(text)), core::Error) << '"' << text << '"';
}

TEST(ToInteger, RoundsHalvesToEvenAndRefusesNonNumbers) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"27", 27}, {" 5 ", 5}, {"-1", -1}, {"2.5", 2}, {"3.5", 4}, {"0", 0}};
  for (const auto& c : cases) EXPECT_EQ(app::ToInteger(QString::fromUtf8(c.text)), c.expected) << c.text;
  // "1e20" reads as a number but lies outside the int range, so it is refused just like text that
  // is not a number.
  for (const char* text : {"", "abc", "5 apples", "1e20", "nan"})
    EXPECT_THROW(app::ToInteger(QString::fromUtf8(text)), core::Error) << '"' << text << '"';
}

class SettingsFile : public testing::Test {
 protected:
  QString Path() const { return dir_.filePath(QStringLiteral("settings.ini")); }
  // Each call wraps a new QSettings on the same INI file, so a second store sees only what the
  // first has already written there.
  app::Settings Open() const { return app::Settings(std::make_unique<QSettings>(Path(), QSettings::IniFormat)); }
  QTemporaryDir dir_;
};

TEST_F(SettingsFile, AbsentKeyGivesTheFallback) {
  app::Settings settings = Open();
  EXPECT_EQ(settings.Get(QStringLiteral("Combo"), QStringLiteral("0")), QStringLiteral("0"));
}

TEST_F(SettingsFile, EveryWriteIsOnDiskAtOnceAndReadsBackUnchanged) {
  app::Settings writer = Open();
  // Commas, quotes and blanks in a folder name must not turn the text into something else.
  const QString folder = QStringLiteral("/home/a, b/\"quoted\" dir/");
  ASSERT_TRUE(writer.Set(QStringLiteral("Output Folder"), folder));
  ASSERT_TRUE(writer.Set(QStringLiteral("Option1"), app::BooleanText(false)));

  // A second store on the same file sees the values while the first is still open, so a
  // program ended at once loses nothing.
  QSettings reader(Path(), QSettings::IniFormat);
  // Values live under the "Pellarine" group, so the raw QSettings reads them under "Pellarine/".
  EXPECT_EQ(reader.value(QStringLiteral("Pellarine/Output Folder")).toString(), folder);
  EXPECT_EQ(reader.value(QStringLiteral("Pellarine/Option1")).toString(), QStringLiteral("False"));
  EXPECT_EQ(Open().Get(QStringLiteral("Output Folder"), QString()), folder);
}

TEST_F(SettingsFile, TextWrittenByHandWithACommaReadsBackWhole) {
  {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The space in the key is written as %20, as the INI format stores it; the comma in the value
    // must not split the value into a list.
    file.write("[Pellarine]\nOutput%20Folder=/data/a,b/\n");
  }
  EXPECT_EQ(Open().Get(QStringLiteral("Output Folder"), QString()), QStringLiteral("/data/a,b/"));
}

}  // namespace
