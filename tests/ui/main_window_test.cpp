#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "core/regional_format.h"
#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using MainWindow = WindowTest;

// True when the darkest pixel of `image`, the core of its text, is within a small
// distance of `ink` on every channel (text edges are blended with the background).
bool InkIs(const QImage& image, QColor ink) {
  QColor darkest(Qt::white);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() + c.green() + c.blue() < darkest.red() + darkest.green() + darkest.blue())
        darkest = c;
    }
  return std::abs(darkest.red() - ink.red()) <= 40 &&
         std::abs(darkest.green() - ink.green()) <= 40 &&
         std::abs(darkest.blue() - ink.blue()) <= 40;
}

TEST_F(MainWindow, StartsWithItsStoredTextsAndNothingCalculated) {
  Form1Controls& f = Form();
  EXPECT_EQ(f.window->windowTitle(), "Sagitor");
  EXPECT_EQ(f.window->size(), QSize(672, 540));
  EXPECT_EQ(f.window->pos(), QPoint(75, 0));
  EXPECT_FALSE(f.window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f.window->windowFlags() & Qt::WindowMinimizeButtonHint);
  const std::pair<QLineEdit*, const char*> texts[] = {
      {f.EditChord, "0"}, {f.EditBallDiam, "0"}, {f.EditDispl, "5"}, {f.EditRadius, ""}};
  for (const auto& [box, text] : texts) EXPECT_EQ(box->text(), text);
  EXPECT_EQ(f.RadioMeasureIndex(), 0);
  EXPECT_FALSE(f.GroupTable->isVisible());
  EXPECT_FALSE(f.Group3points->isVisible());
  EXPECT_TRUE(messages_.empty());
  // The radius can be selected and copied, not typed into.
  f.EditRadius->setFocus();
  QTest::keyClicks(f.EditRadius, "12");
  EXPECT_EQ(f.EditRadius->text(), "");
}

TEST_F(MainWindow, DrawsItsColoursAndFonts) {
  Form1Controls& f = Form();
  f.EditRadius->setText("88");
  const QColor silver(192, 192, 192), yellow(255, 255, 193), green(215, 255, 215), navy(0, 0, 128),
      black(0, 0, 0);
  const QImage window = f.window->grab().toImage();
  EXPECT_EQ(window.pixelColor(300, 400), silver);
  struct Case {
    const char* name;
    QWidget* control;
    QColor inside;  // at the right end, clear of any text
    QColor ink;
  };
  const Case cases[] = {
      {"probe spacing", f.EditChord, yellow, black},
      {"ball diameter", f.EditBallDiam, yellow, black},
      {"displacement", f.EditDispl, yellow, black},
      {"radius", f.EditRadius, green, navy},
      {"Calculate", f.BtnCalc, QColor(), navy},
      {"R 3 points", f.Btn3points, QColor(), navy},
      {"radius caption", f.LabelRadius, QColor(), navy},
  };
  for (const auto& c : cases) {
    const QImage drawn = c.control->grab().toImage();
    if (c.inside.isValid()) {
      EXPECT_EQ(drawn.pixelColor(drawn.width() - 6, drawn.height() / 2), c.inside) << c.name;
    }
    EXPECT_TRUE(InkIs(drawn, c.ink)) << c.name;
  }
  EXPECT_EQ(f.window->font().pixelSize(), 13);
  EXPECT_EQ(f.EditRadius->font().pixelSize(), 27);
  EXPECT_TRUE(f.LabelRadius->font().bold());
  EXPECT_EQ(f.LabelRadius->font().pixelSize(), 16);
}

TEST_F(MainWindow, CaptionsEndBesideTheirBoxesAndButtonsFormOneColumn) {
  Form1Controls& f = Form();
  // Captions are as wide as their text, end 3 pixels left of their box (5 for the
  // radius) and are centred on it.
  const std::tuple<QLabel*, QLineEdit*, int> captions[] = {{f.LabelChord, f.EditChord, 3},
                                                           {f.LabelBallDiam, f.EditBallDiam, 3},
                                                           {f.LabelDispl, f.EditDispl, 3},
                                                           {f.LabelRadius, f.EditRadius, 5}};
  for (const auto& [label, box, gap] : captions) {
    EXPECT_EQ(label->width(), label->sizeHint().width()) << label->text().toStdString();
    EXPECT_EQ(label->geometry().right() + 1 + gap, box->x()) << label->text().toStdString();
    EXPECT_LE(std::abs(label->geometry().center().y() - box->geometry().center().y()), 1)
        << label->text().toStdString();
  }
  // Top to bottom: Gauge, Calculate, R 3 points, Close.
  int top = 0;
  for (QPushButton* button : {f.BtnGauge, f.BtnCalc, f.Btn3points, f.BtnClose}) {
    EXPECT_EQ(button->x(), f.BtnGauge->x());
    EXPECT_GT(button->y(), top);
    top = button->y();
  }
  // None is the default or cancel button: Enter and Escape in a box press nothing.
  f.EditBallDiam->setText("2");
  f.EditDispl->setText("6");
  Retype(f.EditChord, "50");
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
    QTest::keyClick(f.EditChord, key);
  EXPECT_EQ(f.EditRadius->text(), "");
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindow, TabOrderFollowsTheCreationOrder) {
  Form1Controls& f = Form();
  const QWidget* expected[] = {f.EditDispl, f.EditRadius, f.EditBallDiam,  f.EditChord, f.BtnCalc,
                               f.BtnClose,  f.BtnGauge,   f.RadioExternal, f.Btn3points};
  f.EditDispl->setFocus();
  for (std::size_t i = 1; i < std::size(expected); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
  }
}

TEST_F(MainWindow, CalculateScreensTheDisplacementAfterConvertingTheGauge) {
  Form1Controls& f = Form();
  f.EditChord->setText("50");
  f.EditBallDiam->setText("2");
  for (const char* screened : {"", "0", "0."}) {
    messages_.clear();
    f.EditRadius->setText("kept");
    f.EditDispl->setText(screened);
    Click(f.BtnCalc);
    ASSERT_EQ(messages_.size(), 1u) << screened;
    EXPECT_EQ(messages_[0].kind, Message::Info);
    EXPECT_EQ(messages_[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(messages_[0].text, "Gauge displacement must be a non-zero number.");
    EXPECT_EQ(f.EditRadius->text(), "kept");
  }

  // A bad spacing is reported even though the displacement would be screened.
  messages_.clear();
  f.EditChord->setText("abc");
  f.EditDispl->setText("0");
  Click(f.BtnCalc);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, Message::Error);
  EXPECT_EQ(messages_[0].text, Report("\"abc\" is an invalid float"));

  // An empty ball diameter: conversion error, radius unchanged.
  messages_.clear();
  f.EditChord->setText("50");
  f.EditBallDiam->setText("");
  f.EditRadius->setText("kept");
  Click(f.BtnCalc);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("\"\" is an invalid float"));
  EXPECT_EQ(f.EditRadius->text(), "kept");

  // A zero that passes the screen ends in the arithmetic's error.
  f.EditBallDiam->setText("2");
  f.EditDispl->setText("0.0");
  messages_.clear();
  Click(f.BtnCalc);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("Division by zero"));
}

TEST_F(MainWindow, TypingTheDisplacementRecalculatesLive) {
  Form1Controls& f = Form();
  f.EditChord->setText("50");
  f.EditBallDiam->setText("2");

  Retype(f.EditDispl, "");
  EXPECT_TRUE(messages_.empty());
  QTest::keyClick(f.EditDispl, Qt::Key_Minus);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("\"-\" is an invalid float"));
  EXPECT_EQ(f.EditDispl->text(), "-");
  EXPECT_EQ(f.EditRadius->text(), "");
  QTest::keyClick(f.EditDispl, Qt::Key_5);
  EXPECT_EQ(f.EditRadius->text(), "-66");
  EXPECT_EQ(messages_.size(), 1u);

  // No calculation for "0" or "0.", one for "0.5".
  Retype(f.EditDispl, "");
  f.EditRadius->setText("kept");
  QTest::keyClicks(f.EditDispl, "0.");
  EXPECT_EQ(f.EditRadius->text(), "kept");
  QTest::keyClick(f.EditDispl, Qt::Key_5);
  EXPECT_EQ(f.EditRadius->text(), "624.25");
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(MainWindow, GaugeEditsClearTheRadiusAndTheTypeDoesNot) {
  Form1Controls& f = Form();
  f.EditChord->setText("40");
  f.EditBallDiam->setText("4");
  f.EditDispl->setText("0.5");
  EXPECT_EQ(f.EditRadius->text(), "398.25");

  Click(f.RadioInternal);
  EXPECT_EQ(f.RadioMeasureIndex(), 1);
  EXPECT_EQ(f.EditRadius->text(), "398.25");
  Click(f.BtnCalc);
  EXPECT_EQ(f.EditRadius->text(), "402.25");

  // The same text written again is no change; another one clears the result.
  f.EditChord->setText("40");
  EXPECT_EQ(f.EditRadius->text(), "402.25");
  QTest::keyClicks(f.EditChord, "0");
  EXPECT_EQ(f.EditRadius->text(), "");
  Click(f.BtnCalc);
  EXPECT_FALSE(f.EditRadius->text().isEmpty());
  Retype(f.EditBallDiam, "3");
  EXPECT_EQ(f.EditRadius->text(), "");
  EXPECT_TRUE(messages_.empty());
}

// The radius box's note as it stands once the note being worked out has come.
QString SettledToolTip(QLineEdit* box) {
  QElapsedTimer waited;
  waited.start();
  while (!box->toolTip().contains("U = ") && waited.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return box->toolTip();
}

TEST_F(MainWindow, RadiusToolTipAndScreenReadersTellTheUncertaintyOfTheTypedDisplacement) {
  Form1Controls& f = Form();
  // A screen reader hears the note after the box's own description.
  const auto heard = [&f] {
    return QAccessible::queryAccessibleInterface(f.EditRadius)->text(QAccessible::Description);
  };
  f.EditChord->setText("50");
  f.EditBallDiam->setText("2");
  Retype(f.EditDispl, "0.347");
  // Half a unit of the last digit, rectangular: u = |dR/ds| 0.0005 / sqrt 3 with
  // dR/ds = 1/2 - 50^2 / (8 * 0.347^2) = -2594.8. The radius is too long for its box, so
  // the whole number comes first.
  EXPECT_EQ(SettledToolTip(f.EditRadius),
            "899.749868876081\nU = 1.5 (k = 2): expanded uncertainty of the radius, U = k·u "
            "with standard uncertainty u = 0.75; displacement read to ± 0.0005");
  EXPECT_EQ(heard(),
            "Radius, gauge reading. U = 1.5 (k = 2): expanded uncertainty of the radius, U = k·u "
            "with standard uncertainty u = 0.75; displacement read to ± 0.0005");
  Retype(f.EditDispl, "5");
  const QString atFive =
      "U = 7 (k = 2): expanded uncertainty of the radius, U = k·u with standard uncertainty "
      "u = 3.5; displacement read to ± 0.5";
  EXPECT_EQ(SettledToolTip(f.EditRadius), atFive);
  // Read to half a unit, 1 is near a flat for this gauge: the first order does not hold,
  // and the interval is lopsided.
  // R = 312.5 / s + s / 2 - 1 at s = 1 +- 0.5 * 0.9545: 100.7 below 312, 285.1 above.
  Retype(f.EditDispl, "1");
  EXPECT_EQ(SettledToolTip(f.EditRadius),
            "U = 290 (k = 2): by a Monte Carlo propagation the 95.45 % interval runs from 110 "
            "below the radius to 290 above it; standard uncertainty u = 120; displacement read "
            "to ± 0.5");
  // A failed calculation keeps the radius and its note; a cleared radius has none.
  Retype(f.EditDispl, "5");
  Retype(f.EditDispl, "5x");
  EXPECT_EQ(f.EditRadius->text(), "64");
  EXPECT_EQ(SettledToolTip(f.EditRadius), atFive);
  EXPECT_EQ(heard(), "Radius, gauge reading. " + atFive);
  Retype(f.EditChord, "40");
  EXPECT_EQ(f.EditRadius->toolTip(), "");
  EXPECT_EQ(heard(), "Radius, gauge reading");
}

// Typing never waits for the note: the radius is in its box as soon as the displacement
// is, and its note (worked out away from the keyboard) comes later, for that radius only.
// Displacements typed faster than their notes come leave the note of the last one.
TEST_F(MainWindow, RadiusComesAtOnceAndItsNoteAfter) {
  Form1Controls& f = Form();
  f.EditChord->setText("50");
  f.EditBallDiam->setText("2");
  f.EditDispl->setText("1");
  EXPECT_EQ(f.EditRadius->text(), "312");
  EXPECT_EQ(f.EditRadius->toolTip(), "");
  for (const char* typed : {"0.01", "0.011", "0.012", "5"}) f.EditDispl->setText(typed);
  EXPECT_EQ(f.EditRadius->text(), "64");
  EXPECT_EQ(f.EditRadius->toolTip(), "");
  EXPECT_EQ(SettledToolTip(f.EditRadius),
            "U = 7 (k = 2): expanded uncertainty of the radius, U = k·u with standard "
            "uncertainty u = 3.5; displacement read to ± 0.5");
  // A note still being worked out when the gauge changes never lands on the empty box.
  f.EditDispl->setText("1");
  f.EditChord->setText("40");
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(f.EditRadius->text(), "");
  EXPECT_EQ(f.EditRadius->toolTip(), "");
}

TEST_F(MainWindow, CannotBeShrunkBelowItsOwnSize) {
  QWidget* window = Form().window;
  window->resize(300, 200);
  EXPECT_EQ(window->size(), QSize(672, 540));
  // Larger stays possible; the controls keep their places.
  window->resize(800, 600);
  EXPECT_EQ(window->size(), QSize(800, 600));
  EXPECT_EQ(Form().BtnClose->geometry(), QRect(573, 504, 75, 25));
}

TEST_F(MainWindow, CloseEndsTheWindow) {
  Click(Form().BtnClose);
  EXPECT_FALSE(Form().window->isVisible());
}

TEST(ErrorReport, AppendsExactlyOneFullStop) {
  const QString tail =
      "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.";
  EXPECT_EQ(Application::ErrorReportText("Division by zero"), "Division by zero." + tail);
  EXPECT_EQ(Application::ErrorReportText("Ends in a stop."), "Ends in a stop." + tail);
  EXPECT_EQ(Application::ErrorReportText(""), tail);
}

// Answers the next modal box from inside its own event loop.
template <class Box>
void AnswerNextBox(std::function<void(Box*)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    answer(box);
  });
}

TEST(MessageBoxes, RealBoxesHaveTheirButtonsIconsAndAnswers) {
  MessageBoxPresenter presenter;
  AnswerNextBox<QMessageBox>([](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "cap");
    EXPECT_EQ(box->text(), "info");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  presenter.ShowInfo("cap", "info");

  AnswerNextBox<QDialog>([](QDialog* box) {
    EXPECT_EQ(box->windowTitle(), "cap");
    const auto* buttons = box->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isDefault());
    // The error icon, as the style draws it.
    const QImage critical = box->style()
                                ->standardIcon(QStyle::SP_MessageBoxCritical)
                                .pixmap(box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize))
                                .toImage();
    bool iconShown = false;
    for (const QLabel* l : box->findChildren<QLabel*>())
      iconShown |= !l->pixmap().isNull() && l->pixmap().toImage() == critical;
    EXPECT_TRUE(iconShown);
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_TRUE(presenter.ShowError("cap", "err"));

  AnswerNextBox<QDialog>([](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_FALSE(presenter.ShowError("cap", "err"));
  AnswerNextBox<QDialog>([](QDialog* box) { box->close(); });
  EXPECT_FALSE(presenter.ShowError("cap", "err"));
}

class CancellingPresenter : public MessagePresenter {
 public:
  void ShowInfo(const QString&, const QString&) override {}
  bool ShowError(const QString&, const QString&) override { return false; }
};

TEST(ErrorReportDeathTest, CancelEndsTheProgramAtOnceWithExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        Application::Instance()->SetPresenter(std::make_unique<CancellingPresenter>());
        HandleException(EDivByZero());
        std::_Exit(3);  // not reached when the report ends the program
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RegionalFormat, ReloadsWhenTheDesktopAnnouncesALocaleChange) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
  EXPECT_EQ(CurrentNumberFormat().decimalSeparator, ",");
  setenv("LC_ALL", "en_US.UTF-8", 1);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
  EXPECT_EQ(CurrentNumberFormat().decimalSeparator, ".");
}

}  // namespace
}  // namespace sagitor::testing
