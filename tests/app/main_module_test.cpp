// Tests of the shared start-up procedures: title, web visit, skin and desktop folder.
#include "app/main_module.h"

#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/error.h"

namespace {

// Expected titles cut at the last blank at least once and keep cutting while the result is longer
// than 40. The 53-character name loses " Utility" to reach 45, which is still over 40, and then
// loses " Files" to reach 39. A trailing blank counts as the last blank.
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

// The draw is injected so that each value from 1 to 100 is tried. Only 7 must open exactly one
// URL, the site address, and return true. Every other value must open nothing and return false.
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

// Checks only the bounds 1 and 100 inclusive over 1000 draws, not how the values spread.
TEST(DrawOneToHundred, StaysInRange) {
  for (int i = 0; i < 1000; ++i) {
    const int n = app::DrawOneToHundred();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 100);
  }
}

// Each test gets its own empty temporary folder, which QTemporaryDir deletes when the fixture is
// destroyed.
class Skin : public testing::Test {
 protected:
  QString dir() const { return dir_.path(); }
  QTemporaryDir dir_;
};

TEST_F(Skin, NoFileMeansNoSkin) { EXPECT_FALSE(app::ReadSkin(dir()).has_value()); }

// A directory standing where the file x/o.cjs is looked for must count as no skin, not as an
// error.
TEST_F(Skin, AFolderOfThatNameIsNoSkin) {
  ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("x/o.cjs")));
  EXPECT_FALSE(app::ReadSkin(dir()).has_value());
}

TEST_F(Skin, TheStyleSheetIsReadWhole) {
  ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("x")));
  QFile file(QDir(dir()).filePath(QStringLiteral("x/o.cjs")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The bytes c3 a9 are UTF-8, so the expected text holds one accented character, showing the file
  // is decoded as UTF-8.
  file.write("QWidget { color: #123456; } /* \xc3\xa9 */\n");
  file.close();
  const auto skin = app::ReadSkin(dir());
  ASSERT_TRUE(skin.has_value());
  EXPECT_EQ(*skin, QString::fromUtf8("QWidget { color: #123456; } /* \xc3\xa9 */\n"));
}

// Relative url() targets become double-quoted paths under the skin folder, with inner blanks and
// quotes dropped. Absolute paths, Qt resource paths starting ":/" and sheets without url() stay
// unchanged.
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

// Points HOME, XDG_CONFIG_HOME and XDG_DESKTOP_DIR somewhere for one test and puts them back.
class EnvironmentFor {
 public:
  EnvironmentFor(const QString& home, const QString& desktop_dir) {
    // Records whether each variable was set, not just its value, so the destructor can tell unset
    // from set-but-empty.
    for (const char* name : kNames) saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    if (desktop_dir.isEmpty())
      qunsetenv("XDG_DESKTOP_DIR");
    else
      qputenv("XDG_DESKTOP_DIR", desktop_dir.toUtf8());
  }
  // Restores every variable recorded by the constructor, unsetting any that were unset before.
  ~EnvironmentFor() {
    for (const Saved& s : saved_) {
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
    }
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"};
  struct Saved {
    const char* name;
    bool set;
    QByteArray value;
  };
  std::vector<Saved> saved_;
};

// A desktop named in user-dirs.dirs is used only if it exists. If it is missing, the home folder
// is the answer even when Desktop exists. Without that file, $XDG_DESKTOP_DIR is tried, then
// Desktop, then the home folder. An empty expected value means the home folder.
TEST(GetDesktopFolder, IsTheNamedDesktopWhenItExistsElseTheHomeFolder) {
  const struct {
    const char* name;
    const char* user_dirs;    // the XDG_DESKTOP_DIR line of ~/.config/user-dirs.dirs, or none
    const char* environment;  // $XDG_DESKTOP_DIR below the home folder, or none
    QStringList folders;      // folders made below the home folder
    const char* expected;     // below the home folder
  } cases[] = {
      {"user dirs name one that exists",
       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"",
       nullptr,
       {"Schreibtisch", "Desktop"},
       "Schreibtisch/"},
      {"user dirs name one that is missing", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", nullptr, {"Desktop"}, ""},
      {"no user dirs, Desktop exists", nullptr, nullptr, {"Desktop"}, "Desktop/"},
      {"no user dirs, no Desktop", nullptr, nullptr, {}, ""},
      {"the session names it", nullptr, "Bureau", {"Bureau", "Desktop"}, "Bureau/"},
      {"the session names a missing one", nullptr, "Bureau", {"Desktop"}, "Desktop/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh home folder, so folders and files from one case never reach the next.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const QString& folder : c.folders) ASSERT_TRUE(QDir(home.path()).mkpath(folder));
    if (c.user_dirs) {
      ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config")));
      QFile file(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(c.user_dirs) + "\n");
    }
    // The environment is set after the folders and file exist, and it is restored when this
    // iteration ends.
    const EnvironmentFor environment(home.path(),
                                     c.environment ? home.filePath(QString::fromLatin1(c.environment)) : QString());
    // The expected path always ends with a slash, for example "<home>/Schreibtisch/" or "<home>/".
    EXPECT_EQ(app::GetDesktopFolder(), home.path().toStdString() + "/" + c.expected);
  }
}

}  // namespace
