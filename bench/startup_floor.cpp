// The floor of the start-up probe: the least a Qt Widgets program does to show a window
// of Sagitor's size. Its start-up time and memory are what Sagitor is compared with.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(672, 540);
  window.show();
  return QApplication::exec();
}
