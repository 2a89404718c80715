// Times "Start Deleting" over many small CSV files in the shown window against the same run without a window.
// Run: build/bench/app_window_run_bench [files] [rounds] [still]   (on a display, or QT_QPA_PLATFORM=offscreen)
// The window brings itself up to date between files; this shows what that costs.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "app/form1.h"
#include "batch/batch_run.h"
#include "batch/run_host.h"
#include "core/scripted_dialogs.h"

namespace {

// What the command line gives the run: a list, a folder and an option, and no window.
class PlainHost final : public batch::RunHost {
 public:
  PlainHost(std::vector<std::string> files, std::string folder)
      : files_(std::move(files)), folder_(std::move(folder)) {}
  bool SaveToFolder() const override { return true; }
  bool SaveInPlace() const override { return false; }
  std::string FolderText() const override { return folder_; }
  std::string SelectorText() const override { return "Delete Nth Column"; }
  std::int64_t ListCount() const override { return static_cast<std::int64_t>(files_.size()); }
  std::string ListItem(std::int64_t index) const override { return files_[static_cast<std::size_t>(index - 1)]; }
  void SetBusy(bool) override {}
  void SetProgress(double) override {}
  void SetProgressText(std::string_view) override {}

 private:
  std::vector<std::string> files_;
  std::string folder_;
};

// Processor time of this process and of its ended children, in ms: on a machine shared with other
// work, it varies far less than the time on the clock.
double CpuMillis() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

struct Cost {
  double wall;
  double cpu;
};

Cost Millis(const std::function<void()>& work) {
  QElapsedTimer timer;
  const double cpu = CpuMillis();
  timer.start();
  work();
  return {static_cast<double>(timer.nsecsElapsed()) / 1e6, CpuMillis() - cpu};
}

Cost Best(int rounds, const std::function<Cost()>& round) {
  Cost best{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  for (int r = 0; r < rounds; ++r) {
    const Cost c = round();
    best = {std::min(best.wall, c.wall), std::min(best.cpu, c.cpu)};
  }
  return best;
}

void Print(const char* what, const Cost& c, int count) {
  std::printf("  %-22s wall %8.1f ms (%.3f a file)   processor %8.1f ms (%.3f a file)\n", what, c.wall, c.wall / count,
              c.cpu, c.cpu / count);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString out = dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
  QDir().mkpath(out);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const QString path = dir.filePath(QStringLiteral("in-%1.csv").arg(i, 5, 10, QLatin1Char('0')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write("id,name,amount,date\r\n1,alpha,10.5,2024-01-02\r\n2,beta,7.25,2024-01-03\r\n");
    files.push_back(path.toStdString());
  }

  const Cost plain = Best(rounds, [&] {
    core::ScriptedDialogs dialogs;
    dialogs.QueueInput("2");
    PlainHost host(files, out.toStdString());
    batch::BatchRun run(host, dialogs);
    return Millis([&] { run.PushButton3_Click(); });
  });

  core::ScriptedDialogs dialogs;
  app::Form1Services services;
  services.program_dir = dir.path();
  services.settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  services.dialogs = &dialogs;
  services.draw = [] { return 50; };
  services.desktop_folder = [&] { return out.toStdString(); };
  // "still": the window never brings itself up to date between files, for comparison.
  if (argc > 3 && std::string(argv[3]) == "still") services.repaint = [] {};
  app::Form1 form(std::move(services));
  form.Form_Load();
  form.show();
  for (const std::string& f : files) form.listView1().AddItem(QString::fromStdString(f));
  form.combo1().setCurrentIndex(1);  // "Delete Nth Column"
  QApplication::processEvents();
  const Cost window = Best(rounds, [&] {
    dialogs.QueueInput("2");
    QApplication::processEvents();
    return Millis([&] { form.PushButton3_Click(); });
  });

  // The command line on the same files, a program of its own as a user starts it.
  const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/pellarine-cli"));
  Cost command_line{0, 0};
  if (QFile::exists(cli)) {
    QStringList args{QStringLiteral("--option"), QStringLiteral("1"),    QStringLiteral("--n"),
                     QStringLiteral("2"),        QStringLiteral("--to"), out};
    for (const std::string& f : files) args << QString::fromStdString(f);
    command_line = Best(rounds, [&] {
      QProcess process;
      return Millis([&] {
        process.start(cli, args);
        process.waitForFinished(-1);
      });
    });
  }

  std::printf("%d small CSV files, best of %d rounds, platform %s%s\n", count, rounds,
              qPrintable(QGuiApplication::platformName()), argc > 3 ? ", window kept still" : "");
  Print("run without a window", plain, count);
  Print("run in the window", window, count);
  if (command_line.wall > 0) {
    Print("pellarine-cli", command_line, count);
    std::printf("  the window against pellarine-cli: wall %+.1f %%, processor %+.1f %%\n",
                (window.wall / command_line.wall - 1.0) * 100.0, (window.cpu / command_line.cpu - 1.0) * 100.0);
  }
  return 0;
}
