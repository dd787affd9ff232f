// Jumelor: the window program.
#include <QApplication>

#include "app/qt/french.h"
#include "app/qt/mainwindow.h"
#include "text/codepage.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  jumelor::UseFrench(app);
  jumelor::MainWindow window(jumelor::SystemCodePage());
  window.Form().FormCreate();
  // A missing field-name file has been reported: end without ever showing the window.
  if (window.Form().Terminated()) return 0;
  window.show();
  return QApplication::exec();
}
