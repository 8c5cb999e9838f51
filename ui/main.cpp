// Sagitor: the surface radius from a three-probe radius gauge reading, or from three
// points on a curve.
#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  sagitor::Application app(argc, argv);
  const auto Form1 = sagitor::CreateForm1();
  Form1->show();
  sagitor::Application::exec();
  return 0;
}
