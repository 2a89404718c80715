// Tests of the shared start-up procedures: title, web visit, skin and desktop folder.
#include "app/main_module.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/error.h"

namespace {

TEST(AppTitleFor, CutsAtTheLastBlankAtLeastOnceThenWhileLongerThan40) {
  const std::string prefix = "Vornask Pellarine Tabular Batch Deleter";  // 39 characters
  ASSERT_EQ(prefix.size(), 39u);
  const struct {
    std::string name;
    std::string title;
  } cases[] = {
      {"Pellarine", "Pellarine"},                     // no blank: nothing to cut
      {"Pellarine Batch Editor", "Pellarine Batch"},  // short, still loses its last word
      {prefix, "Vornask Pellarine Tabular Batch"},    // under 40: exactly one cut
      {prefix + " Files Utility", prefix},            // 53 characters: 45 after one cut, then 39
      {"Pellarine ", "Pellarine"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::AppTitleFor(c.name), c.title) << c.name;
}

TEST(OpenWebSiteOccasionally, OpensTheSiteOnADrawOfSevenOnly) {
  for (int n = 1; n <= 100; ++n) {
    std::vector<QUrl> opened;
    const bool result = app::OpenWebSiteOccasionally([n] { return n; }, [&](const QUrl& u) { opened.push_back(u); });
    EXPECT_EQ(result, n == 7) << n;
    ASSERT_EQ(opened.size(), n == 7 ? 1u : 0u) << n;
    if (n == 7) {
      EXPECT_EQ(opened.front().toString().toStdString(), app::kWebSiteAddress);
    }
  }
}

TEST(DrawOneToHundred, StaysInRange) {
  for (int i = 0; i < 1000; ++i) {
    const int n = app::DrawOneToHundred();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 100);
  }
}

class Skin : public testing::Test {
 protected:
  QString dir() const { return dir_.path(); }
  QTemporaryDir dir_;
};

TEST_F(Skin, NoFileMeansNoSkin) { EXPECT_FALSE(app::ReadSkin(dir()).has_value()); }

TEST_F(Skin, AFolderOfThatNameIsNoSkin) {
  ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("x/o.cjs")));
  EXPECT_FALSE(app::ReadSkin(dir()).has_value());
}

TEST_F(Skin, TheStyleSheetIsReadWhole) {
  ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("x")));
  QFile file(QDir(dir()).filePath(QStringLiteral("x/o.cjs")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("QWidget { color: #123456; } /* \xc3\xa9 */\n");
  file.close();
  const auto skin = app::ReadSkin(dir());
  ASSERT_TRUE(skin.has_value());
  EXPECT_EQ(*skin, QString::fromUtf8("QWidget { color: #123456; } /* \xc3\xa9 */\n"));
}

TEST(ResolveSkinUrls, RelativePicturesAreFoundBesideTheSkin) {
  const struct {
    const char* sheet;
    const char* resolved;
  } cases[] = {
      {"a { image: url(down.png); }", "a { image: url(\"/opt/p/x/down.png\"); }"},
      {"a { image: url( 'sub/d.png' ); b: url(\"e.png\") }",
       "a { image: url(\"/opt/p/x/sub/d.png\"); b: url(\"/opt/p/x/e.png\") }"},
      {"a { image: url(/usr/share/d.png); }", "a { image: url(/usr/share/d.png); }"},
      {"a { image: url(:/res/d.png); }", "a { image: url(:/res/d.png); }"},
      {"a { color: red; }", "a { color: red; }"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::ResolveSkinUrls(QString::fromUtf8(c.sheet), QStringLiteral("/opt/p/x")).toStdString(), c.resolved);
}

TEST(GetDesktopFolder, IsTheDesktopWithATrailingSeparator) {
  QTemporaryDir home;
  const QByteArray old_home = qgetenv("HOME");
  const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_CONFIG_HOME");
  const std::string folder = app::GetDesktopFolder();
  qputenv("HOME", old_home);
  if (!old_config.isEmpty()) qputenv("XDG_CONFIG_HOME", old_config);
  EXPECT_EQ(folder, home.path().toStdString() + "/Desktop/");
}

}  // namespace
