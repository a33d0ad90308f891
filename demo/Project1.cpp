// Program start of the demo: the application, its one window Form1, and the
// event loop until that window closes.
#include <QApplication>

#include "Unit1.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  stovrane::demo::TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
