/*
 * These tests cover the three-point panel. Enter fills its six coordinate boxes directly, and a
 * click on its Calc button writes the radius and centre into EditR, EditX0 and EditY0. They check
 * where the panel sits and that it lies on top, the numbers it computes, what it shows when the
 * points lie in a line, and that a bad input leaves the old results. They also check that texts
 * survive closing and reopening, and the panel's Tab order.
 */
#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using ThreePointPanel = WindowTest;

struct PointsCase {
  const char* inputs[6];  // X1, Y1, X2, Y2, X3, Y3
  const char* radius;
  const char* x0;
  const char* y0;
};

// The texts are set without typing, so results change only when Calc is clicked.
void Enter(Form1Controls& f, const char* const (&inputs)[6]) {
  QLineEdit* boxes[] = {f.EditX1, f.EditY1, f.EditX2, f.EditY2, f.EditX3, f.EditY3};
  for (int i = 0; i < 6; ++i) boxes[i]->setText(inputs[i]);
}

TEST_F(ThreePointPanel, OpensOverTheLowerWindowAndCalculates) {
  Form1Controls& f = Form();
  Click(f.Btn3points);
  ASSERT_TRUE(f.Group3points->isVisible());
  EXPECT_EQ(f.Group3points->geometry(), QRect(16, 312, 645, 217));
  EXPECT_EQ(f.Group3points->title(), " Radius from coordinates of 3 points ");
  EXPECT_EQ(f.Label9->text(),
            "Enter XY coordinates of\r\n3 points on a curve to \r\ncalculate the  radius and\r\n"
            "coordinates of centre.");
  // The panel lies above the controls it covers.
  for (QWidget* covered : {static_cast<QWidget*>(f.BtnCalc), static_cast<QWidget*>(f.EditRadius),
                           static_cast<QWidget*>(f.Label1)}) {
    // childAt returns the topmost widget at each covered control's centre. It must be the panel or
    // one of its parts.
    QWidget* top = f.window->childAt(covered->geometry().center());
    EXPECT_TRUE(top == f.Group3points || f.Group3points->isAncestorOf(top))
        << covered->objectName().toStdString();
  }

  // The first case puts the points (0,10), (10,0) and (0,-10) on a circle of radius 10 around the
  // origin, so the expected results are "10", "0" and "0". Some point sets give a negative radius.
  const PointsCase cases[] = {
      {{"0", "10", "10", "0", "0", "-10"}, "10", "0", "0"},
      {{"-10", "0", "0", "10", "10", "0"}, "10", "0", "0"},
      {{"-10", "20", "0", "15", "10", "20"}, "-12.5", "0", "27.5"},
      {{"-10", "20", "0", "25", "10", "20"}, "12.5", "0", "12.5"},
      {{"1", "2", "3", "2", "5", "7"}, "3.44818792991333", "2", "5.3"},
      {{"-7", "6", "0", "5", "7", "6"}, "-25", "0", "30"},
      {{"-7", "6", "7", "6", "15", "10"}, "25", "0", "30"},
      {{"0.1", "0.3", "0.2", "0.6", "0.3", "0.9"},
       "2.27901729516859E15",
       "-2.1620656438947E15",
       "720688547964899"},
  };
  for (const auto& c : cases) {
    Enter(f, c.inputs);
    Click(f.BtnCalc3points);
    // Y2 differs in every case, so it names a failing case.
    EXPECT_EQ(f.EditR->text(), c.radius) << c.inputs[3];
    EXPECT_EQ(f.EditX0->text(), c.x0) << c.inputs[3];
    EXPECT_EQ(f.EditY0->text(), c.y0) << c.inputs[3];
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ThreePointPanel, NoCircleShowsMinusFiftyAndNoCentre) {
  Form1Controls& f = Form();
  Click(f.Btn3points);
  Enter(f, {"-10", "20", "0", "15", "10", "20"});
  Click(f.BtnCalc3points);
  // A first good calculation fills the centre, so the empty centre expected later shows it was
  // cleared.
  ASSERT_EQ(f.EditX0->text(), "0");
  // Straight after start every input is "0": all three points level.
  Enter(f, {"0", "0", "0", "0", "0", "0"});
  Click(f.BtnCalc3points);
  EXPECT_EQ(f.EditR->text(), "-50");
  EXPECT_EQ(f.EditX0->text(), "");
  EXPECT_EQ(f.EditY0->text(), "");
}

TEST_F(ThreePointPanel, FirstBadBoxDecidesAndNoResultChanges) {
  Form1Controls& f = Form();
  Click(f.Btn3points);
  Enter(f, {"-10", "20", "0", "15", "10", "20"});
  Click(f.BtnCalc3points);
  Enter(f, {"1", "1", "abc", "2", "3", ""});
  // X2 holds "abc" and Y3 is empty, yet only one message appears, naming "abc". The earlier
  // results stay unchanged.
  Click(f.BtnCalc3points);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("\"abc\" is an invalid float"));
  EXPECT_EQ(f.EditR->text(), "-12.5");
  EXPECT_EQ(f.EditX0->text(), "0");
  EXPECT_EQ(f.EditY0->text(), "27.5");

  messages_.clear();
  // 1e400 is beyond the range of a double, so parsing it reports an overflow instead of a bad
  // number.
  Enter(f, {"1", "1", "2", "2", "1e400", "3"});
  Click(f.BtnCalc3points);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("Floating point overflow"));
  EXPECT_EQ(f.EditR->text(), "-12.5");
  // After the error the panel stays open for the next attempt.
  EXPECT_TRUE(f.Group3points->isVisible());
}

TEST_F(ThreePointPanel, TextsSurviveCloseAndReopen) {
  Form1Controls& f = Form();
  Click(f.Btn3points);
  Enter(f, {"-10", "20", "0", "15", "10", "20"});
  Click(f.BtnCalc3points);
  Click(f.BtnCloseGrp);
  EXPECT_FALSE(f.Group3points->isVisible());
  Click(f.Btn3points);
  EXPECT_EQ(f.EditY2->text(), "15");
  // Typing "1" after the reopened "15" gives "151". Editing an input does not recalculate, so the
  // results keep their values.
  QTest::keyClicks(f.EditY2, "1");  // editing an input leaves the results
  EXPECT_EQ(f.EditY2->text(), "151");
  EXPECT_EQ(f.EditR->text(), "-12.5");
  EXPECT_EQ(f.EditY0->text(), "27.5");
}

TEST_F(ThreePointPanel, TabOrderPutsY3BeforeX3) {
  Form1Controls& f = Form();
  Click(f.Btn3points);
  const QWidget* expected[] = {f.EditR,  f.BtnCalc3points, f.BtnCloseGrp, f.EditX1,
                               f.EditY1, f.EditX2,         f.EditY2,      f.EditY3,
                               f.EditX3, f.EditX0,         f.EditY0};
  f.EditR->setFocus();
  // Each Tab from EditR must land on the next entry. Y3 comes before X3 in this order.
  for (std::size_t i = 1; i < std::size(expected); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
  }
}

}  // namespace
}  // namespace sagitor::testing
