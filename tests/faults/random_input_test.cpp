// The window under a long seeded random sequence of clicks, keystrokes and typed
// numbers, with now and then a gauge file that cannot be written or read. Nothing may
// crash, no exception may travel into Qt's event handling (the application's notify()
// is watched), every error box must show one of the program's error kinds, and for the
// two calculate buttons an independent computation from the same texts says which
// error, information or result the click must give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/circle.h"
#include "core/errors.h"
#include "core/gauge_radius.h"
#include "core/regional_format.h"
#include "tests/support/form1_controls.h"
#include "tests/support/recording_presenter.h"
#include "ui/application.h"
#include "ui/main_window.h"

namespace sagitor::faults {
namespace {

// Counts the exceptions that reach Qt's event delivery; there must be none.
class WatchingApplication : public Application {
 public:
  using Application::Application;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return Application::notify(receiver, event);
    } catch (...) {
      ++escaped;
      return false;
    }
  }
  int escaped = 0;
};

// The message inside an error report, when it is one of the program's error kinds.
bool IsKnownErrorReport(const QString& report) {
  const QString tail = QStringLiteral(
      ".\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.");
  if (!report.endsWith(tail)) return false;
  const QString message = report.left(report.size() - tail.size());
  static const QRegularExpression kinds(
      QStringLiteral("\\A(?:\".*\" is an invalid float|Floating point overflow|Division by zero|"
                     "Invalid floating point operation|Unable to create file \"GaugeData\\.csv\"|"
                     "Unable to open file \"GaugeData\\.csv\"|Stream write error|"
                     "Index Out of range Cell\\[Col=-?\\d+ Row=-?\\d+\\])\\z"),
      QRegularExpression::DotMatchesEverythingOption);
  return kinds.match(message).hasMatch();
}

// What a click on a calculate button must give.
struct Expected {
  enum Kind { Error, Info, Texts } kind;
  QString message;             // Error, Info: the box's text
  std::vector<QString> texts;  // Texts: the result boxes
};

std::string Utf8(const QLineEdit* e) { return e->text().toStdString(); }
QString Shown(double v) { return QString::fromStdString(RealToText(v)); }

Expected ExpectedCalc(const testing::Form1Controls& f) {
  try {
    const Real d = TextToReal(Utf8(f.EditBallDiam));
    const double c = ToDouble(TextToReal(Utf8(f.EditChord)));
    const QString s = f.EditDispl->text();
    if (s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("0."))
      return {Expected::Info, QStringLiteral("Gauge displacement must be a non-zero number."), {}};
    const double displacement = ToDouble(TextToReal(s.toStdString()));
    const auto type =
        f.RadioMeasureIndex() == 0 ? MeasurementType::External : MeasurementType::Internal;
    return {Expected::Texts, {}, {Shown(GaugeRadius(c, d, displacement, type))}};
  } catch (const Exception& e) {
    return {Expected::Error, Application::ErrorReportText(QString::fromUtf8(e.what())), {}};
  }
}

Expected ExpectedCalc3Points(const testing::Form1Controls& f) {
  try {
    double v[6];
    const QLineEdit* boxes[6] = {f.EditX1, f.EditY1, f.EditX2, f.EditY2, f.EditX3, f.EditY3};
    for (int i = 0; i < 6; ++i) v[i] = ToDouble(TextToReal(Utf8(boxes[i])));
    const auto circle = CircleFrom3Points(v[0], v[1], v[2], v[3], v[4], v[5]);
    // No circle: the radius box shows -50 and the centre boxes stay empty.
    if (!circle) return {Expected::Texts, {}, {Shown(-50), QString(), QString()}};
    return {Expected::Texts,
            {},
            {Shown(ToDouble(circle->radius)), Shown(circle->x0), Shown(circle->y0)}};
  } catch (const Exception& e) {
    return {Expected::Error, Application::ErrorReportText(QString::fromUtf8(e.what())), {}};
  }
}

class RandomInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    Application::Instance()->SetPresenter(std::make_unique<testing::RecordingPresenter>(log_));
    form_ = CreateForm1();
    controls_ = std::make_unique<testing::Form1Controls>(*form_);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    controls_.reset();
    form_.reset();
    // The walk may end with no gauge file at all.
    std::error_code absent;
    std::filesystem::permissions("GaugeData.csv", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, absent);
    QDir::setCurrent(previousDir_);
  }

  std::unique_ptr<QWidget> form_;
  std::unique_ptr<testing::Form1Controls> controls_;
  std::vector<testing::Message> log_;

 private:
  QTemporaryDir dir_;
  QString previousDir_;
};

TEST_F(RandomInputTest, NoCrashNoEscapeEveryErrorInTheBox) {
  auto& app = *static_cast<WatchingApplication*>(Application::Instance());
  const testing::Form1Controls& f = *controls_;
  std::mt19937 rng(6);  // every choice of the walk comes from this one generator
  auto pick = [&](auto& items) -> auto& {
    return items[std::uniform_int_distribution<std::size_t>(0, std::size(items) - 1)(rng)];
  };

  QLineEdit* const inputs[] = {f.EditChord, f.EditBallDiam, f.EditDispl, f.EditX1, f.EditY1,
                               f.EditX2,    f.EditY2,       f.EditX3,    f.EditY3};
  QPushButton* const buttons[] = {f.BtnCalc,    f.BtnGauge, f.BtnSave,        f.BtnContinue,
                                  f.Btn3points, f.BtnClose, f.BtnCalc3points, f.BtnCloseGrp};
  const char* const typed[] = {"12.5",
                               "25.4",
                               "6.35",
                               "0.0254",
                               "-0.5",
                               "0",
                               "0.",
                               "0.0",
                               "1e3",
                               "1E400",
                               "1E-400",
                               "1E5000",
                               "-0",
                               ",5",
                               "1,000",
                               "abc",
                               " 3 ",
                               "7",
                               "1.7976931348623157E308",
                               ""};
  const Qt::Key keys[] = {Qt::Key_0,      Qt::Key_1,      Qt::Key_5,        Qt::Key_9,
                          Qt::Key_Period, Qt::Key_Comma,  Qt::Key_Minus,    Qt::Key_Plus,
                          Qt::Key_E,      Qt::Key_X,      Qt::Key_Space,    Qt::Key_Backspace,
                          Qt::Key_Delete, Qt::Key_Tab,    Qt::Key_Backtab,  Qt::Key_Up,
                          Qt::Key_Down,   Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Return,
                          Qt::Key_Escape, Qt::Key_Home,   Qt::Key_End,      Qt::Key_Left};

  int calcChecks = 0, clicks = 0, keystrokes = 0;
  constexpr int kSteps = 3000;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::size_t before = log_.size();
    const int action = std::uniform_int_distribution<int>(0, 99)(rng);
    if (action < 30) {  // a key to whatever has the focus
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form_.get();
      QTest::keyClick(target, pick(keys));
      ++keystrokes;
    } else if (action < 50) {  // click into a box, select all, type a number or not
      QLineEdit* box = pick(inputs);
      if (!box->isVisible() || !box->isEnabled()) continue;  // hidden or under a panel
      QTest::mouseClick(box, Qt::LeftButton);
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(box, Qt::Key_Delete);
      QTest::keyClicks(box, QString::fromUtf8(pick(typed)));
      ++clicks;
    } else if (action < 70) {  // a click anywhere in the window
      const QPoint at(std::uniform_int_distribution<int>(0, form_->width() - 1)(rng),
                      std::uniform_int_distribution<int>(0, form_->height() - 1)(rng));
      QWidget* hit = form_->childAt(at);
      if (hit == nullptr) hit = form_.get();
      QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(form_.get(), at));
      ++clicks;
    } else if (action < 90) {  // a button; the calculate buttons with their expected outcome
      QPushButton* button = pick(buttons);
      if (!button->isVisible() || !button->isEnabled()) continue;  // hidden or under a panel
      Expected expected{Expected::Info, {}, {}};
      const bool checked = button == f.BtnCalc || button == f.BtnCalc3points;
      if (button == f.BtnCalc) expected = ExpectedCalc(f);
      if (button == f.BtnCalc3points) expected = ExpectedCalc3Points(f);
      QTest::mouseClick(button, Qt::LeftButton);
      ++clicks;
      if (checked) {
        ++calcChecks;
        const std::vector<testing::Message> added(
            log_.begin() + static_cast<std::ptrdiff_t>(before), log_.end());
        if (expected.kind == Expected::Texts) {
          EXPECT_TRUE(added.empty());
          const std::vector<QString> shown =
              button == f.BtnCalc
                  ? std::vector<QString>{f.EditRadius->text()}
                  : std::vector<QString>{f.EditR->text(), f.EditX0->text(), f.EditY0->text()};
          EXPECT_EQ(shown, expected.texts);
        } else {
          ASSERT_EQ(added.size(), 1u);
          EXPECT_EQ(added[0].kind == testing::Message::Error, expected.kind == Expected::Error);
          EXPECT_EQ(added[0].text, expected.message);
        }
      }
    } else if (action < 95) {  // the measurement type
      QTest::mouseClick(rng() % 2 ? f.RadioExternal : f.RadioInternal, Qt::LeftButton);
      ++clicks;
    } else {  // the gauge file becomes read-only, a directory, rubbish, or goes away
      namespace fs = std::filesystem;
      std::error_code ignored;
      switch (rng() % 5) {
        case 0:
          fs::permissions("GaugeData.csv",
                          fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                          fs::perm_options::remove, ignored);
          break;
        case 1:
          fs::permissions("GaugeData.csv", fs::perms::owner_write, fs::perm_options::add, ignored);
          break;
        case 2:
          fs::remove_all("GaugeData.csv", ignored);
          fs::create_directory("GaugeData.csv", ignored);
          break;
        case 3: {
          fs::remove_all("GaugeData.csv", ignored);
          std::ofstream out("GaugeData.csv", std::ios::binary);
          for (int i = 0; i < 200; ++i) out.put(static_cast<char>(rng() % 64 + 8));
          break;
        }
        default:
          fs::remove_all("GaugeData.csv", ignored);
          break;
      }
    }
    ASSERT_EQ(app.escaped, 0);
    for (std::size_t i = before; i < log_.size(); ++i) {
      if (log_[i].kind == testing::Message::Error) {
        ASSERT_TRUE(IsKnownErrorReport(log_[i].text)) << log_[i].text.toStdString();
      }
    }
    // Closing the window only hides it here; the user starts the program again.
    if (!form_->isVisible()) {
      form_->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }
  }

  int errors = 0;
  for (const testing::Message& m : log_) errors += m.kind == testing::Message::Error ? 1 : 0;
  RecordProperty("clicks", clicks);
  RecordProperty("keystrokes", keystrokes);
  RecordProperty("error_boxes", errors);
  RecordProperty("calculations_checked", calcChecks);
  // The sequence did reach the error report and the checked calculations.
  EXPECT_GT(errors, 0);
  EXPECT_GT(calcChecks, 50);
}

}  // namespace
}  // namespace sagitor::faults

// One application object for the test, on the offscreen platform ctest sets. Listing
// the tests needs none, so ctest can discover them without a display.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  setenv("LC_ALL", "en_US.UTF-8", 1);  // numbers typed with the full stop
  sagitor::faults::WatchingApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
