// The program's entry: the main window, started up and shown.
#include <QApplication>

#include "app/form1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::Form1 form;
  form.Form_Load();
  form.show();
  return QApplication::exec();
}
