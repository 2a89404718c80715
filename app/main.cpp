// The program's entry: the main window, started up and shown.
#include <QApplication>

#include "app/form1.h"
#include "app/main_module.h"
#include "core/write_guard.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  core::RemoveTemporariesOnSignals();
  // Every window of the program, boxes included, shows the program's icon.
  QApplication::setWindowIcon(app::ProgramIcon());
  app::Form1 form;
  form.Form_Load();
  form.show();
  return QApplication::exec();
}
