// Times the window's file list holding 100,000 items: filling, painting, scrolling, removal, clearing.
// Run: QT_QPA_PLATFORM=offscreen build/bench/app_list_bench [items]
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include "app/list_view1.h"
#include "file_list/file_list_model.h"

namespace {

double Millis(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const long items = argc > 1 ? std::atol(argv[1]) : 100000;

  app::ListView1 list;
  list.AddColumnHeader(QStringLiteral("File(s)"));
  list.resize(520, 125);
  list.show();
  QApplication::processEvents();

  const file_list::AppendFn append = file_list::AppendTo(list);
  const double fill = Millis([&] {
    for (long i = 0; i < items; ++i) {
      std::string path = "/home/someone/data/folder" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".csv";
      append(path);
      // A scan yields once per folder: let the window catch up every 100 files, as it would.
      if (i % 100 == 99) QApplication::processEvents();
    }
    // Until the view shows every row.
    while (list.model()->rowCount() < items) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    list.viewport()->repaint();
  });
  const double layout = Millis([&] {
    list.doItemsLayout();
    list.viewport()->repaint();
  });
  const double scroll = Millis([&] {
    QScrollBar* bar = list.verticalScrollBar();
    for (int step = 0; step < 100; ++step) {
      bar->setValue(bar->maximum() * step / 100);
      list.viewport()->repaint();
    }
  });
  list.SelectItem(1);
  const double remove_first = Millis([&] {
    list.RemoveAt(1);
    QApplication::processEvents();
    list.viewport()->repaint();
  });
  const double remove_middle = Millis([&] {
    list.RemoveAt(list.Count() / 2);
    QApplication::processEvents();
    list.viewport()->repaint();
  });
  const double clear = Millis([&] {
    list.Clear();
    QApplication::processEvents();
    list.viewport()->repaint();
  });

  std::printf("items              %ld\n", items);
  std::printf("fill (append each) %9.1f ms  (%.2f us per item)\n", fill, fill * 1000.0 / static_cast<double>(items));
  std::printf("layout and paint   %9.2f ms\n", layout);
  std::printf("scroll 100 steps   %9.2f ms  (%.2f ms per step)\n", scroll, scroll / 100.0);
  std::printf("remove first       %9.2f ms\n", remove_first);
  std::printf("remove middle      %9.2f ms\n", remove_middle);
  std::printf("clear              %9.2f ms\n", clear);
  return 0;
}
