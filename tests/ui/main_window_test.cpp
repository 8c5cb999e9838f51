#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cstdlib>

#include "core/errors.h"
#include "core/regional_format.h"
#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using MainWindow = WindowTest;

TEST_F(MainWindow, StartsWithTheStoredTextsAndLook) {
  Form1Controls& f = Form();
  EXPECT_EQ(f.window->windowTitle(), "Sagitor");
  EXPECT_EQ(f.window->size(), QSize(672, 540));
  EXPECT_EQ(f.window->pos(), QPoint(75, 0));
  EXPECT_EQ(f.window->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_EQ(f.window->font().pixelSize(), 13);
  EXPECT_FALSE(f.window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f.window->windowFlags() & Qt::WindowMinimizeButtonHint);

  struct Box {
    QLineEdit* edit;
    const char* text;
    QRect geometry;  // relative to the box's parent
    QColor base;
  };
  const QColor yellow(255, 255, 193), green(215, 255, 215);
  const Box boxes[] = {
      {f.EditChord, "0", {147, 24, 64, 25}, yellow},
      {f.EditBallDiam, "0", {147, 64, 64, 25}, yellow},
      {f.EditDispl, "5", {448, 425, 68, 25}, yellow},
      {f.EditRadius, "", {384, 484, 132, 45}, green},
  };
  for (const auto& b : boxes) {
    EXPECT_EQ(b.edit->text(), b.text) << b.edit->objectName().toStdString();
    EXPECT_EQ(b.edit->geometry(), b.geometry) << b.edit->objectName().toStdString();
    EXPECT_EQ(b.edit->palette().color(QPalette::Base), b.base);
  }
  EXPECT_TRUE(f.EditRadius->isReadOnly());
  EXPECT_EQ(f.EditRadius->font().pixelSize(), 27);
  EXPECT_EQ(f.EditRadius->palette().color(QPalette::Text), QColor(0, 0, 128));
  EXPECT_TRUE(f.LabelRadius->font().bold());
  EXPECT_EQ(f.LabelRadius->font().pixelSize(), 16);

  // Captions, trailing blanks included; labels end 3 pixels left of their box.
  EXPECT_EQ(f.LabelChord->text(), "Probe spacing ");
  EXPECT_EQ(f.LabelBallDiam->text(), "Probe ball diameter ");
  EXPECT_EQ(f.LabelDispl->text(), "Gauge displacement ");
  EXPECT_EQ(f.LabelRadius->text(), "Radius");
  EXPECT_EQ(f.LabelChord->geometry().right() + 1 + 3, f.EditChord->x());
  EXPECT_EQ(f.LabelDispl->geometry().right() + 1 + 3, f.EditDispl->x());
  EXPECT_EQ(f.LabelRadius->geometry().right() + 1 + 5, f.EditRadius->x());
  EXPECT_EQ(f.GroupBox1->title(), " Gauge data ");
  EXPECT_EQ(f.RadioMeasure->title(), " Type of measurement ");
  EXPECT_EQ(f.RadioExternal->text(), "External ");
  EXPECT_EQ(f.RadioInternal->text(), "Internal");
  EXPECT_EQ(f.RadioMeasureIndex(), 0);

  // The button column, top to bottom, with the two navy captions.
  const std::pair<QPushButton*, const char*> buttons[] = {{f.BtnGauge, "Gauge"},
                                                          {f.BtnCalc, "Calculate"},
                                                          {f.Btn3points, "R 3 points"},
                                                          {f.BtnClose, "Close"}};
  int top = 0;
  for (const auto& [button, caption] : buttons) {
    EXPECT_EQ(button->text(), caption);
    EXPECT_EQ(button->x(), 573);
    EXPECT_EQ(button->size(), QSize(75, 25));
    EXPECT_GT(button->y(), top);
    top = button->y();
    EXPECT_FALSE(button->isDefault() || button->autoDefault());
  }
  EXPECT_EQ(f.BtnCalc->palette().color(QPalette::ButtonText), QColor(0, 0, 128));

  EXPECT_FALSE(f.GroupTable->isVisible());
  EXPECT_FALSE(f.Group3points->isVisible());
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

TEST_F(MainWindow, RadiusToolTipTellsTheUncertaintyOfTheTypedDisplacement) {
  Form1Controls& f = Form();
  f.EditChord->setText("50");
  f.EditBallDiam->setText("2");
  Retype(f.EditDispl, "0.347");
  // dR/ds = 1/2 - 50^2 / (8 * 0.347^2) = -2594.8; half a unit of the last digit 0.0005.
  // The radius is too long for its box, so the whole number comes first.
  EXPECT_EQ(f.EditRadius->toolTip(),
            "899.749868876081\n± 1.3 if the displacement is read to ± 0.0005");
  Retype(f.EditDispl, "5");
  EXPECT_EQ(f.EditRadius->toolTip(), "± 6 if the displacement is read to ± 0.5");
  // A failed calculation keeps the radius and its note; a cleared radius has none.
  Retype(f.EditDispl, "5x");
  EXPECT_EQ(f.EditRadius->text(), "64");
  EXPECT_EQ(f.EditRadius->toolTip(), "± 6 if the displacement is read to ± 0.5");
  Retype(f.EditChord, "40");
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
