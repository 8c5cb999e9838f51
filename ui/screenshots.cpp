// Writes pictures of the window for the documentation and for checking the look:
//   sagitor-screenshots DIR          the window in its main states, as PNG files in DIR
//   sagitor-screenshots --screen F   the whole screen of the current display into F
// The states are produced through the real window and its handlers, with a message
// presenter that answers OK.
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "ui/application.h"
#include "ui/gauge_grid.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace {

using sagitor::Application;

// Shows the real box for a moment, grabs it, then answers OK.
class GrabbingPresenter : public sagitor::MessagePresenter {
 public:
  explicit GrabbingPresenter(QString file) : file_(std::move(file)) {}
  void ShowInfo(const QString&, const QString&) override {}
  bool ShowError(const QString& caption, const QString& text) override {
    sagitor::ErrorBox box(caption, text);
    QTimer::singleShot(200, &box, [&] {
      box.grab().save(file_);
      box.accept();
    });
    box.exec();
    return true;
  }

 private:
  QString file_;
};

template <class Control>
Control* Find(QWidget& window, const char* name) {
  return window.findChild<Control*>(QString::fromLatin1(name));
}

void Save(QWidget& w, const QString& file) {
  QTest::qWait(100);
  if (!w.grab().save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 3 && args[1] == QLatin1String("--screen")) {
    QTest::qWait(300);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(args[2]) ? 0 : 1;
  }
  const QDir dir(args.size() > 1 ? args[1] : QStringLiteral("."));
  QDir().mkpath(dir.path());
  QDir::setCurrent(QDir::tempPath());  // no gauge file is written anywhere

  const auto window = sagitor::CreateForm1();
  QWidget& form = *window;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  auto* grid = Find<sagitor::GaugeGrid>(form, "ListGauge");
  auto* table = Find<QWidget>(form, "GroupTable");
  auto* threePoints = Find<QWidget>(form, "Group3points");
  const auto edit = [&form](const char* name) { return Find<QLineEdit>(form, name); };
  const auto button = [&form](const char* name) { return Find<QPushButton>(form, name); };
  Save(form, dir.filePath("start.png"));

  edit("EditChord")->setText("50");
  edit("EditBallDiam")->setText("2");
  edit("EditDispl")->setText("0.347");
  Save(form, dir.filePath("calculated.png"));

  table->show();
  grid->SetCell(0, 0, "Gauge name");
  grid->SetCell(1, 0, "Ball diam");
  grid->SetCell(2, 0, "Probe spacing");
  const char* rows[][3] = {
      {"Small", "3", "25.4"}, {"Big, old", "6.35", "50"}, {"My \"best\"", "4", "30"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid->SetCell(c, r + 1, rows[r][c]);
  grid->setFocus();
  Save(form, dir.filePath("gauge_table.png"));
  table->hide();

  threePoints->show();
  const char* points[][2] = {{"EditX1", "1"}, {"EditY1", "2"}, {"EditX2", "3"},
                             {"EditY2", "2"}, {"EditX3", "5"}, {"EditY3", "7"}};
  for (const auto& [box, text] : points) edit(box)->setText(text);
  button("BtnCalc3points")->click();
  Save(form, dir.filePath("three_points.png"));
  threePoints->hide();

  Application::Instance()->SetPresenter(
      std::make_unique<GrabbingPresenter>(dir.filePath("error_box.png")));
  edit("EditChord")->setText("abc");
  button("BtnCalc")->click();
  return 0;
}
