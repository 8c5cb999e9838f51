// Sagitor: the surface radius from a three-probe radius gauge reading, or from three
// points on a curve.
#include <QTimer>
#include <cstdio>

#include "ui/application.h"
#include "ui/command_line.h"
#include "ui/indicator_feed.h"
#include "ui/main_window.h"

namespace {

// --help, --version and usage errors: the text, then the status (1 when the text could
// not be written).
int Finish(const sagitor::CommandLine& line) {
  const QByteArray out = line.output.toLocal8Bit(), err = line.error.toLocal8Bit();
  if (!err.isEmpty()) std::fwrite(err.data(), 1, static_cast<std::size_t>(err.size()), stderr);
  if (out.isEmpty()) return line.status;
  const bool written = std::fwrite(out.data(), 1, static_cast<std::size_t>(out.size()), stdout) ==
                           static_cast<std::size_t>(out.size()) &&
                       std::fflush(stdout) == 0;
  if (written) return line.status;
  std::perror("sagitor: standard output");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const sagitor::CommandLine line = sagitor::ParseCommandLine(arguments);
  if (!line.start) return Finish(line);

  sagitor::Application app(argc, argv);
  const auto Form1 = sagitor::CreateForm1();
  auto* feed = Form1->findChild<sagitor::IndicatorFeed*>();
  feed->SetSettings(line.start->reader);
  Form1->show();
  // Once the window is up, so that a device that cannot be opened is told over it.
  if (const auto device = line.start->indicator)
    QTimer::singleShot(0, feed, [feed, device] { feed->Start(*device); });
  sagitor::Application::exec();
  return 0;
}
