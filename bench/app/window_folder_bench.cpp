// Times the window's own run ("Start Deleting") over every file of a folder, offscreen.
// Run: QT_QPA_PLATFORM=offscreen build/bench/app_window_folder_bench IN_FOLDER OUT_FOLDER [OPTION N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include "app/form1.h"
#include "core/scripted_dialogs.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN_FOLDER OUT_FOLDER [OPTION_INDEX N]\n", argv[0]);
    return 2;
  }
  const int option = argc > 3 ? std::atoi(argv[3]) : 1;
  const std::string n = argc > 4 ? argv[4] : "2";

  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) files.push_back(entry.path().string());

  QTemporaryDir scratch;
  core::ScriptedDialogs dialogs;
  app::Form1Services services;
  services.program_dir = scratch.path();
  services.settings =
      std::make_unique<QSettings>(scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  services.dialogs = &dialogs;
  services.draw = [] { return 100; };
  services.open_url = [](const QUrl&) { return true; };
  app::Form1 form(std::move(services));
  form.Form_Load();
  form.show();
  for (const std::string& file : files) form.listView1().AddItem(QString::fromStdString(file));
  form.text1().setText(QString::fromLocal8Bit(argv[2]));
  form.combo1().setCurrentIndex(option);
  dialogs.QueueInput(n);
  QApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  form.PushButton3_Click();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

  const auto reports = dialogs.Reports();
  std::printf("%.4f\n", seconds);
  if (!reports.empty()) {
    std::fprintf(stderr, "%zu error reports; the first:\n%s\n", reports.size(), reports.front().c_str());
    return 1;
  }
  return 0;
}
