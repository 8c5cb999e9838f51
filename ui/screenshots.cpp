// Writes pictures of the window for the documentation and for checking the look:
//   sagitor-screenshots DIR          the window in its main states, as PNG files in DIR
//   sagitor-screenshots --screen F   the whole screen of the current display into F
// The states are produced through the real window and its handlers, with a message
// presenter that answers OK.
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "ui/application.h"
#include "ui/form1.h"
#include "ui/message_box.h"

namespace {

using sagitor::Application;
using sagitor::TForm1;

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

  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  Save(form, dir.filePath("start.png"));

  form.EditChord->setText("50");
  form.EditBallDiam->setText("2");
  form.EditDispl->setText("0.347");
  Save(form, dir.filePath("calculated.png"));

  form.GroupTable->show();
  form.ListGauge->SetCell(0, 0, "Gauge name");
  form.ListGauge->SetCell(1, 0, "Ball diam");
  form.ListGauge->SetCell(2, 0, "Probe spacing");
  const char* rows[][3] = {{"Small", "3", "25.4"}, {"Big, old", "6.35", "50"}, {"My \"best\"", "4", "30"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) form.ListGauge->SetCell(c, r + 1, rows[r][c]);
  form.ListGauge->setFocus();
  Save(form, dir.filePath("gauge_table.png"));
  form.GroupTable->hide();

  form.Group3points->show();
  const char* points[] = {"1", "2", "3", "2", "5", "7"};
  QLineEdit* boxes[] = {form.EditX1, form.EditY1, form.EditX2, form.EditY2, form.EditX3, form.EditY3};
  for (int i = 0; i < 6; ++i) boxes[i]->setText(points[i]);
  form.BtnCalc3points->click();
  Save(form, dir.filePath("three_points.png"));
  form.Group3points->hide();

  Application::Instance()->SetPresenter(
      std::make_unique<GrabbingPresenter>(dir.filePath("error_box.png")));
  form.EditChord->setText("abc");
  form.BtnCalc->click();
  return 0;
}
