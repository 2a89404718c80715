// Tests of the window's list view as the file list: exact item texts, and the view kept in step with them.
#include "app/list_view1.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>
#include <QToolTip>

#include "core/error.h"

namespace {

using app::ListView1;

// Collects what Qt warns about while it lives: the model tester reports a broken signal protocol
// (rows announced that do not exist, counts that do not add up) as warnings.
class QtWarnings {
 public:
  QtWarnings() { previous_ = qInstallMessageHandler(&Collect); }
  ~QtWarnings() { qInstallMessageHandler(previous_); }
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;
  static std::vector<std::string>& seen() {
    static std::vector<std::string> messages;
    return messages;
  }

 private:
  static void Collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) seen().push_back(message.toStdString());
  }
  QtMessageHandler previous_;
};

// The view's rows, as it would paint them.
std::vector<QString> ViewRows(const ListView1& list) {
  std::vector<QString> rows;
  for (int r = 0; r < list.model()->rowCount(); ++r) rows.push_back(list.model()->index(r, 0).data().toString());
  return rows;
}

std::vector<QString> ItemTexts(const ListView1& list) {
  std::vector<QString> texts;
  for (std::int64_t i = 1; i <= list.Count(); ++i) texts.push_back(list.ItemText(i));
  return texts;
}

TEST(ListView1Test, ItemsKeepThePathsBytesExactly) {
  ListView1 list;
  list.AddColumnHeader(QStringLiteral("File(s)"));
  const std::string latin1_name = "/data/caf\xe9.csv";  // not UTF-8: as a Latin-1 file system names it
  list.Append(latin1_name);
  list.AddItem(QStringLiteral("/data/\u00e9t\u00e9 2024.csv"));
  list.Append("C:\\Data\\x.txt");
  EXPECT_EQ(list.Item(1), latin1_name);
  EXPECT_EQ(list.Item(2), "/data/\xc3\xa9t\xc3\xa9 2024.csv");
  EXPECT_EQ(list.Item(3), "C:\\Data\\x.txt");
  EXPECT_EQ(list.ItemText(2), QStringLiteral("/data/\u00e9t\u00e9 2024.csv"));
}

TEST(ListView1Test, AnItemOutsideTheListIsAnError) {
  ListView1 list;
  list.Append("A");
  list.Append("B");
  const std::function<void()> cases[] = {
      [&] { list.Item(0); },           [&] { list.Item(3); },         [&] { list.RemoveAt(0); },
      [&] { list.RemoveAt(3); },       [&] { list.SetText(3, "x"); }, [&] { list.SelectItem(-1); },
      [&] { list.ScrollIntoView(3); },
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_THROW(cases[i](), core::Error) << "case " << i;
  EXPECT_EQ(list.Count(), 2);
}

// Items appended in a burst reach the view a little later; whatever happens meanwhile must leave
// the view showing exactly the items.
TEST(ListView1Test, TheViewShowsExactlyTheItemsWhateverFollowsABurst) {
  const struct {
    const char* name;
    std::function<void(ListView1&)> then;
    std::vector<QString> expected;
  } cases[] = {
      {"nothing", [](ListView1&) {}, {"A", "B", "C", "D"}},
      {"remove the last", [](ListView1& l) { l.RemoveAt(4); }, {"A", "B", "C"}},
      {"remove the first", [](ListView1& l) { l.RemoveAt(1); }, {"B", "C", "D"}},
      {"change the last", [](ListView1& l) { l.SetText(4, "x"); }, {"A", "B", "C", "x"}},
      {"select the last", [](ListView1& l) { l.SelectItem(4); }, {"A", "B", "C", "D"}},
      {"clear", [](ListView1& l) { l.Clear(); }, {}},
      {"clear and add",
       [](ListView1& l) {
         l.Clear();
         l.Append("E");
       },
       {"E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QtWarnings::seen().clear();
    QtWarnings warnings;
    ListView1 list;
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    list.AddColumnHeader(QStringLiteral("File(s)"));
    for (const char* item : {"A", "B", "C", "D"}) list.Append(item);
    c.then(list);
    EXPECT_EQ(ItemTexts(list), c.expected);
    // Once the batch is due, the view and the items agree, and stay agreed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewRows(list) == c.expected; }, 2000));
    QTest::qWait(3 * app::FileListItems::kPublishIntervalMs);
    EXPECT_EQ(ViewRows(list), c.expected);
    EXPECT_EQ(QtWarnings::seen(), std::vector<std::string>{});
  }
}

// A path too long for the column keeps its file name in sight, and its tip holds it whole;
// away from the items the list keeps its own tip.
TEST(ListView1Test, ALongPathShowsItsEndAndHasItsWholeTextAsTip) {
  ListView1 list;
  list.AddColumnHeader(QStringLiteral("File(s)"));
  list.setToolTip(QStringLiteral("list tip"));
  list.resize(360, 160);
  list.setColumnWidth(0, 300);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QString path = QStringLiteral("/home/someone");
  for (int i = 0; i < 20; ++i) path += QStringLiteral("/a-rather-long-folder-name");
  path += QStringLiteral("/report-2024.csv");
  list.AddItem(path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.model()->rowCount() == 1; }));

  EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
  const auto tip_at = [&](QPoint at) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &help);
    return QToolTip::text();
  };
  const QRect item = list.visualRect(list.model()->index(0, 0));
  EXPECT_EQ(tip_at(item.center()), path);
  EXPECT_EQ(tip_at(QPoint(item.center().x(), list.viewport()->height() - 5)), QStringLiteral("list tip"));
  QToolTip::hideText();
}

// The header band goes across the whole list, also beyond the end of its one column.
TEST(ListView1Test, TheHeaderSpansTheList) {
  ListView1 list;
  list.AddColumnHeader(QStringLiteral("File(s)"));
  list.resize(400, 120);
  list.setColumnWidth(0, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const QImage band = list.header()->grab().toImage();
  ASSERT_GT(band.width(), 300);
  for (const int y : {2, band.height() / 2, band.height() - 3}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(band.pixelColor(band.width() - 20, y), band.pixelColor(150, y));
  }
}

}  // namespace
