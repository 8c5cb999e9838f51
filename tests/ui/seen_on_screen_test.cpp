// What a person sees and reaches, not only what the widgets store: result boxes show
// their numbers from the first digit, covered controls stay out of the keyboard's way,
// a pasted line break never splits a gauge, boxes carry their captions for screen
// readers, and long texts neither freeze the grid nor get cut.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "ui/message_box.h"
#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using SeenOnScreen = WindowTest;

// A plain box of the same size, palette and frame that shows `text` from its first
// character in a font of `pixels`: what the user must see.
QImage Drawn(const QLineEdit* box, const QString& text, int pixels) {
  // The reference is a child of the box's own parent, so it is styled and placed like the box. It
  // lives on the stack and is gone once the picture is returned.
  QLineEdit reference(box->parentWidget());
  reference.setGeometry(box->geometry());
  QFont font = box->font();
  font.setPixelSize(pixels);
  reference.setFont(font);
  reference.setPalette(box->palette());
  reference.setFrame(box->hasFrame());
  reference.setAlignment(box->alignment());
  reference.setReadOnly(box->isReadOnly());
  reference.setText(text);
  // setText leaves the cursor at the end, and a line edit scrolls to keep its cursor in view.
  // Moving the cursor back to 0 makes the reference show the text from its first character.
  reference.setCursorPosition(0);
  // The reference is shown before the grab so it is drawn as a visible sibling would be.
  reference.show();
  return reference.grab().toImage();
}

// Equal pictures, or how many pixels differ and where.
::testing::AssertionResult SamePicture(const QImage& seen, const QImage& expected) {
  // The sizes are compared first, so the pixel loop never reads outside the smaller picture.
  if (seen.size() != expected.size())
    return ::testing::AssertionFailure()
           << "sizes differ: " << seen.width() << "x" << seen.height() << " against "
           << expected.width() << "x" << expected.height();
  // `where` starts as a null rectangle, and uniting with a null rectangle gives the other one, so
  // it grows into the bounding box of all differing pixels. For example, differences at (2, 3) and
  // (5, 1) give (2, 1, 4 x 3).
  QRect where;
  int differing = 0;
  for (int y = 0; y < seen.height(); ++y)
    for (int x = 0; x < seen.width(); ++x)
      if (seen.pixel(x, y) != expected.pixel(x, y)) {
        ++differing;
        where |= QRect(x, y, 1, 1);
      }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " pixels differ, within (" << where.x() << ", " << where.y() << ", "
         << where.width() << " x " << where.height() << ")";
}

// Each case sets a stored number in a box and compares the box's picture with a plain reference
// box showing the expected elided text at the given font size. Tooltip, accessible value and
// clipboard must still carry every digit.
TEST_F(SeenOnScreen, ResultBoxesDrawLongNumbersSoTheyCannotBeReadAsOthers) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    QLineEdit* box;
    const char* text;
    const char* drawn;  // fraction digits elided, exponent kept
    int pixels;         // smaller where the integer digits alone do not fit
  };
  const Case cases[] = {
      {"exponent", f.EditRadius, "2.27901729516859E15", "2.2\u2026E15", 27},
      {"negative, exponent", f.EditX0, "-2.1620656438947E15", "-2.\u2026E15", 13},
      {"negative exponent", f.EditRadius, "-1.54166666666667E-150", "-1.\u2026E-150", 25},
      {"15-digit integer", f.EditY0, "720688547964899", "720688547964899", 6},
      {"negative 15-digit integer", f.EditR, "-720688547964899", "-720688547964899", 12},
      {"nine integer digits", f.EditRadius, "312499999.000162", "312499999.\u2026", 19},
      // Below 1 the first significant digit stays: "-0.000\u2026" could be -0.0009 or -0.00001.
      {"negative fixed", f.EditR, "-0.000123456789012", "-0.0001\u2026", 24},
      {"negative fixed, four zeros", f.EditX0, "-0.0000123456789012", "-0.00001\u2026", 10},
      {"comma, exponent", f.EditR, "2,27901729516859E15", "2,\u2026E15", 27},
      {"comma, negative exponent", f.EditY0, "-1,54166666666667E-150", "-1,\u2026E-150", 10},
      {"comma, negative fixed", f.EditX0, "-312499999,000162", "-312499999,0\u2026", 7},
      {"comma, negative fixed, four zeros", f.EditY0, "-0,0000987654321098", "-0,00009\u2026", 10},
      {"fits", f.EditR, "-25", "-25", 27},
      {"fits, comma", f.EditY0, "5,3", "5,3", 13},
  };
  // Opening the three-point panel makes EditX0, EditY0 and EditR visible, so they can be grabbed.
  Click(f.Btn3points);
  f.EditX1->setFocus();  // the boxes are drawn without the focus frame
  for (const auto& c : cases) {
    // The text is set directly, with no typing, so only the box's own display logic is tested.
    c.box->setText(c.text);
    // No tooltip is expected only when the text is drawn unchanged and at the box's own font size.
    // "-25" at 27 pixels can fit, but "720688547964899" at 6 pixels means a smaller font, so its
    // tooltip must hold the number.
    const bool fits = QString(c.text) == QString(c.drawn) && c.pixels == c.box->font().pixelSize();
    EXPECT_TRUE(SamePicture(c.box->grab().toImage(), Drawn(c.box, QString(c.drawn), c.pixels)))
        << c.name;
    EXPECT_EQ(c.box->toolTip(), fits ? QString() : QString(c.text)) << c.name;
    // Copy, select-all and screen readers get the whole number.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.box);
    ASSERT_NE(face, nullptr);
    // The accessible value is the stored text, not the elided picture.
    EXPECT_EQ(face->text(QAccessible::Value), c.text) << c.name;
    // Select-all then copy goes through the box's own copy path to the system clipboard.
    c.box->selectAll();
    c.box->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text) << c.name;
    // Deselecting keeps the next case's picture free of selection highlight.
    c.box->deselect();
  }
}

// Each case drives a real handler path: typed gauge values, the three-point calculation, or the
// gauge table's Continue. The box that handler writes must then show its number from the first
// digit.
TEST_F(SeenOnScreen, BoxesShowWhatTheHandlersWriteFromTheFirstDigit) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    std::function<void()> act;
    QLineEdit* box;
    const char* text;
    const char* drawn;
    int pixels;
  };
  // gauge returns a closure that copies the three string pointers and holds the form by reference.
  // It is run later, once per case.
  const auto gauge = [&](const char* spacing, const char* ball, const char* displacement) {
    return [&f, spacing, ball, displacement] {
      f.EditChord->setText(spacing);
      f.EditBallDiam->setText(ball);
      f.EditDispl->setText(displacement);
    };
  };
  // The three-point inputs and the Calc click reproduce the values whose results are checked in
  // the three-point tests.
  const auto points = [&] {
    Click(f.Btn3points);
    const char* texts[] = {"0.1", "0.3", "0.2", "0.6", "0.3", "0.9"};
    QLineEdit* boxes[] = {f.EditX1, f.EditY1, f.EditX2, f.EditY2, f.EditX3, f.EditY3};
    for (int i = 0; i < 6; ++i) boxes[i]->setText(texts[i]);
    Click(f.BtnCalc3points);
  };
  // Row 1 and row 2, column 1 of the table feed the ball and spacing boxes when Continue is
  // pressed. The long fractions check that the text is carried through unrounded.
  const auto fromTable = [&] {
    Click(f.BtnGauge);
    f.ListGauge->SetCell(1, 1, "2.00000000000000000000001");
    f.ListGauge->SetCell(2, 1, "50.0000000000000000000001");
    Click(f.BtnContinue);
  };
  const Case cases[] = {
      {"typed displacement", gauge("50", "2", "6"), f.EditRadius, "54.0833333333333",
       "54.0833\u2026", 27},
      {"a radius of nine integer digits", gauge("50", "0", "0.000002"), f.EditRadius,
       "156249999.99987", "156249999.\u2026", 19},
      {"three-point radius", points, f.EditR, "2.27901729516859E15", "2.\u2026E15", 27},
      {"centre X", points, f.EditX0, "-2.1620656438947E15", "-2.\u2026E15", 13},
      {"centre Y", points, f.EditY0, "720688547964899", "720688547964899", 6},
      {"spacing from the table", fromTable, f.EditChord, "50.0000000000000000000001",
       "50.0000000000000000000001", 13},
      {"ball from the table", fromTable, f.EditBallDiam, "2.00000000000000000000001",
       "2.00000000000000000000001", 13},
  };
  for (const auto& c : cases) {
    c.act();
    // The text is checked before the picture, so a wrong number is not reported as a drawing
    // fault.
    ASSERT_EQ(c.box->text(), c.text) << c.name;
    EXPECT_TRUE(SamePicture(c.box->grab().toImage(), Drawn(c.box, QString(c.drawn), c.pixels)))
        << c.name;
    // Both panels are hidden after every case, so the next case's box is not covered in its grab
    // and its opener starts from a closed panel.
    f.GroupTable->hide();
    f.Group3points->hide();
  }
  // Any message other than Info means a handler met an error during the cases.
  for (const Message& m : messages_) EXPECT_EQ(m.kind, Message::Info) << m.text.toStdString();
}

// A long result must be one selectable word to a double click, and must return to its first digit
// whenever it loses focus.
TEST_F(SeenOnScreen, AResultBoxIsOneNumberToTheMouseAndStartsAtItsFirstDigitAgain) {
  Form1Controls& f = Form();
  f.EditRadius->setText("312499999.000162");
  // A double click anywhere takes the whole number, not the digits between separators.
  const int y = f.EditRadius->height() / 2;
  // The double clicks fall near the left end, the middle and near the right end of the box.
  for (int x : {10, f.EditRadius->width() / 2, f.EditRadius->width() - 10}) {
    QTest::mouseDClick(f.EditRadius, Qt::LeftButton, {}, QPoint(x, y));
    EXPECT_EQ(f.EditRadius->selectedText(), "312499999.000162") << x;
  }
  // Walked to its end with the keyboard, then left: back at its first digit.
  f.EditRadius->setFocus();
  f.EditRadius->deselect();
  // End followed by Shift+Left scrolls to the tail and selects the last character, so the picture
  // must differ from the start-aligned reference.
  QTest::keyClick(f.EditRadius, Qt::Key_End);
  QTest::keyClick(f.EditRadius, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_NE(f.EditRadius->grab().toImage(), Drawn(f.EditRadius, "312499999.\u2026", 19));
  // Moving focus to another box must reset the cursor to 0 and redraw from the start.
  f.EditDispl->setFocus();
  EXPECT_EQ(f.EditRadius->cursorPosition(), 0);
  EXPECT_EQ(f.EditRadius->grab().toImage(), Drawn(f.EditRadius, "312499999.\u2026", 19));
  // Part of it selected, then another window taken to paste into: the selection stays
  // for the copy, and the box shows its first digit again, not "2499999.000162".
  f.EditRadius->setFocus();
  QTest::keyClick(f.EditRadius, Qt::Key_End);
  QTest::keyClick(f.EditRadius, Qt::Key_Left, Qt::ShiftModifier);
  // `other` has no parent, so it is a separate top-level window. Activating it takes focus from
  // the main window.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // The selection survives losing the window ("2" is the last digit), while the picture returns to
  // its first digit.
  EXPECT_EQ(f.EditRadius->selectedText(), "2");
  EXPECT_EQ(f.EditRadius->grab().toImage(), Drawn(f.EditRadius, "312499999.\u2026", 19));
}

// Covered: below the panel in the stacking order, and wholly inside its rectangle.
bool IsCovered(const QWidget* w, const QWidget* panel) {
  // `w` is assumed to be a descendant of the panel's parent, the form. The walk below stops at the
  // form.
  const QWidget* form = panel->parentWidget();
  // The panel and its own controls are never counted as covered.
  if (w == panel || panel->isAncestorOf(w)) return false;
  const QWidget* top = w;
  while (top->parentWidget() != form) top = top->parentWidget();
  // A later sibling is painted above an earlier one, so a top-level ancestor listed after the
  // panel lies on top of it.
  if (form->children().indexOf(top) > form->children().indexOf(panel)) return false;
  // Only full containment in form coordinates counts. A control lying partly under the panel, like
  // the grid, is not covered.
  return panel->geometry().contains(QRect(w->mapTo(form, QPoint(0, 0)), w->size()));
}

// Presses a button as a screen reader does, through its accessible action, which
// shows the button pressed for a moment before it clicks.
void PressForScreenReader(QWidget* button) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(face->actionInterface(), nullptr);
  // A button's press action runs an animated click, which is delivered later by a timer. The wait
  // lets that click land before anything is checked.
  face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTest::qWait(250);
}

// For each arrangement of open panels, the controls under the last panel must be exactly the
// listed ones. Each listed control must be disabled for mouse, keyboard, Tab and screen reader,
// and enabled again once the panels close.
TEST_F(SeenOnScreen, ControlsAShownPanelCoversCannotBeReachedByAnyMeans) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    std::vector<QPushButton*> open;  // in this order
    QWidget* panel;                  // the last one opened
    std::vector<QWidget*> covered;   // every control under it
    QPushButton* close;
  };
  // These are the controls of the lower window that the three-point panel lies over.
  const std::vector<QWidget*> lowerHalf = {
      f.EditDispl,     f.EditRadius, f.EditChord, f.EditBallDiam, f.RadioExternal,
      f.RadioInternal, f.BtnGauge,   f.BtnCalc,   f.Btn3points,   f.BtnClose};
  std::vector<QWidget*> lowerHalfAndTableButtons = lowerHalf;
  // With the gauge table open underneath, its Save and Continue buttons also lie under the
  // three-point panel.
  lowerHalfAndTableButtons.insert(lowerHalfAndTableButtons.end(), {f.BtnSave, f.BtnContinue});
  const Case cases[] = {
      {"three-point panel", {f.Btn3points}, f.Group3points, lowerHalf, f.BtnCloseGrp},
      {"gauge table", {f.BtnGauge}, f.GroupTable, {}, f.BtnContinue},
      {"three-point panel over the gauge table",
       {f.BtnGauge, f.Btn3points},
       f.Group3points,
       lowerHalfAndTableButtons,
       f.BtnCloseGrp},
  };
  for (const auto& c : cases) {
    for (QPushButton* b : c.open) Click(b);
    ASSERT_TRUE(c.panel->isVisible()) << c.name;
    for (QWidget* w : f.window->findChildren<QWidget*>()) {
      // Controls that never take focus, and hidden ones, are not checked.
      if (w->focusPolicy() == Qt::NoFocus || !w->isVisible()) continue;
      const bool listed = std::find(c.covered.begin(), c.covered.end(), w) != c.covered.end();
      // The geometric test and the listed controls must agree, so the list cannot miss or add a
      // control.
      EXPECT_EQ(IsCovered(w, c.panel), listed) << c.name << ": " << w->objectName().toStdString();
      // Disabled: no click, key, focus or screen reader reaches it, and a screen reader
      // hears that it is unavailable.
      EXPECT_EQ(w->isEnabled(), !listed) << c.name << ": " << w->objectName().toStdString();
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
      // The accessible state has to agree with the list as well, so assistive tools announce the
      // control as unavailable.
      EXPECT_EQ(face->state().disabled, listed) << c.name << ": " << w->objectName().toStdString();
    }
    // The grid lies partly under the three-point panel and stays usable.
    EXPECT_TRUE(f.ListGauge->isEnabled()) << c.name;
    // Sixty Tab presses follow the focus chain, and no focus reached may lie under the panel.
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr) << c.name;
      EXPECT_FALSE(IsCovered(focus, c.panel))
          << c.name << ": Tab reached " << focus->objectName().toStdString();
    }
    // A screen reader pressing covered buttons: nothing opens, nothing ends.
    for (QWidget* w : c.covered)
      if (w == f.BtnGauge || w == f.BtnClose) PressForScreenReader(w);
    // The table is open only in the cases that opened it first, so the covered gauge button opened
    // nothing.
    EXPECT_EQ(f.GroupTable->isVisible(), c.open.front() == f.BtnGauge) << c.name;
    EXPECT_TRUE(f.window->isVisible()) << c.name;
    Click(c.close);
    // In the third case the table is still open after the three-point panel closes. Continue
    // closes it so the next case starts with no panel.
    if (f.GroupTable->isVisible()) Click(f.BtnContinue);
    for (QWidget* w : c.covered) EXPECT_TRUE(w->isEnabled()) << c.name;
  }
  for (const Message& m : messages_) EXPECT_EQ(m.kind, Message::Info) << m.text.toStdString();
  // With the panels gone, typing in the displacement calculates again.
  f.EditChord->setText("50");
  f.EditBallDiam->setText("2");
  Retype(f.EditDispl, "6");
  EXPECT_EQ(f.EditRadius->text(), "54.0833333333333");
}

// However the closing button is pressed, focus must return to the button that opened the panel,
// and Tab must still move on from it.
TEST_F(SeenOnScreen, AClosingPanelGivesTheFocusBackToTheButtonThatOpenedIt) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    QPushButton* opener;
    QPushButton* close;
    std::function<void(QPushButton*)> press;
  };
  const auto mouse = [](QPushButton* b) { Click(b); };
  const auto space = [](QPushButton* b) {
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
  };
  const auto screenReader = [](QPushButton* b) { PressForScreenReader(b); };
  const Case cases[] = {
      {"three points, mouse", f.Btn3points, f.BtnCloseGrp, mouse},
      {"three points, Space", f.Btn3points, f.BtnCloseGrp, space},
      {"three points, screen reader", f.Btn3points, f.BtnCloseGrp, screenReader},
      {"gauge table, mouse", f.BtnGauge, f.BtnContinue, mouse},
      {"gauge table, Space", f.BtnGauge, f.BtnContinue, space},
      {"gauge table, screen reader", f.BtnGauge, f.BtnContinue, screenReader},
  };
  for (const auto& c : cases) {
    // Each round starts with focus in the displacement box, so focus is not left over from the
    // previous round's opener.
    f.EditDispl->setFocus();
    Click(c.opener);
    c.press(c.close);
    // The closing button is hidden once its panel has closed, which shows the press took effect.
    ASSERT_FALSE(c.close->isVisible()) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), c.opener) << c.name;
    // The keyboard goes on from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // After Tab, some widget still has focus, so the keyboard is not stranded.
    EXPECT_NE(QApplication::focusWidget(), nullptr) << c.name;
  }
}

// Line breaks of every common form, whether inside or at the end of a paste, must become one space
// or be dropped. This must hold in the editor, in the cell, in the saved file and after reloading.
TEST_F(SeenOnScreen, APastedLineBreakBecomesOneSpaceInTheCellAndTheFile) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    QString pasted;
    QString stored;
  };
  const Case cases[] = {
      {"LF", "Big\nold", "Big old"},
      {"CR LF", "Big\r\nold", "Big old"},
      {"CR", "Big\rold", "Big old"},
      {"ending in CR LF", "Big old\r\n", "Big old"},
      {"a number ending in LF", "3\n", "3"},
      {"two lines, each ending in LF", "Big\nold\n", "Big old"},
  };
  for (const auto& c : cases) {
    // Opening the table puts a focused editor in a cell, which the assertions below rely on.
    Click(f.BtnGauge);
    auto* editor = qobject_cast<QLineEdit*>(f.ListGauge->CellEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());
    // Select-all makes the paste replace the cell's text instead of inserting into it.
    editor->selectAll();
    QGuiApplication::clipboard()->setText(c.pasted);
    // The clipboard must hold the exact text, so a clipboard that altered it is not blamed on the
    // cell.
    ASSERT_EQ(QGuiApplication::clipboard()->text(), c.pasted) << c.name;
    // Ctrl+V takes the editor's own paste path, as a user's key press does.
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), c.stored) << c.name;
    EXPECT_EQ(f.ListGauge->Cell(0, 1), c.stored) << c.name;
    Click(f.BtnSave);
    const std::string saved = ReadBytes("GaugeData.csv");
    const std::string field =
        c.stored.contains(' ') ? "\"" + c.stored.toStdString() + "\"" : c.stored.toStdString();
    // The header row is 42 bytes long, so the first data row starts at offset 42. A name with a
    // space is quoted, and the two empty cells follow it: "Big old" is saved as "Big old" in
    // quotes followed by ",,".
    EXPECT_EQ(saved.substr(42, saved.find("\r\n", 42) - 42), field + ",,") << c.name;
    Click(f.BtnContinue);
    // Reopening the table reads the file just saved, so the stored text must survive the round
    // trip.
    Click(f.BtnGauge);  // loads what was saved
    EXPECT_EQ(f.ListGauge->Table().RowCount(), 11) << c.name;
    EXPECT_EQ(f.ListGauge->Cell(0, 1), c.stored) << c.name;
    Click(f.BtnContinue);
  }
  // The working directory starts empty, so only the first opening finds no file. Every later
  // opening loads the saved one.
  EXPECT_TRUE(messages_.size() == 1 && messages_[0].text == "No data file, create and save data");
}

// Each box's accessible name must be its caption. The two radius boxes share "Radius".
TEST_F(SeenOnScreen, ScreenReadersHearEachBoxByItsCaption) {
  Form1Controls& f = Form();
  const std::pair<QWidget*, const char*> boxes[] = {{f.EditChord, "Probe spacing"},
                                                    {f.EditBallDiam, "Probe ball diameter"},
                                                    {f.EditDispl, "Gauge displacement"},
                                                    {f.EditRadius, "Radius"},
                                                    {f.EditX1, "X1"},
                                                    {f.EditY1, "Y1"},
                                                    {f.EditX2, "X2"},
                                                    {f.EditY2, "Y2"},
                                                    {f.EditX3, "X3"},
                                                    {f.EditY3, "Y3"},
                                                    {f.EditX0, "X0"},
                                                    {f.EditY0, "Y0"},
                                                    {f.EditR, "Radius"}};
  for (const auto& [box, name] : boxes) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(face, nullptr) << name;
    EXPECT_EQ(face->text(QAccessible::Name), name) << box->objectName().toStdString();
  }
}

// The grid must be named, and no two controls may sound the same to a screen reader, whether by
// name alone or by name plus description.
TEST_F(SeenOnScreen, ScreenReadersTellEveryControlApart) {
  Form1Controls& f = Form();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(f.ListGauge)->text(QAccessible::Name),
            "Gauge table");
  // What a screen reader says of each control: its name, and where two share a name,
  // a description that tells them apart ("Radius" of the gauge reading and of the
  // three points).
  std::map<std::pair<QString, QString>, QString> heard;
  for (QWidget* w : f.window->findChildren<QWidget*>()) {
    // Group boxes are kept although they take no focus, because their caption is what a screen
    // reader announces.
    if (w->focusPolicy() == Qt::NoFocus && !w->inherits("QGroupBox")) continue;
    if (f.ListGauge->isAncestorOf(w)) continue;  // the grid's own parts
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    // The trimmed name and the description together form the key, so the two "Radius" boxes are
    // told apart by their descriptions.
    const auto said = std::make_pair(face->text(QAccessible::Name).trimmed(),
                                     face->text(QAccessible::Description));
    EXPECT_FALSE(said.first.isEmpty()) << w->objectName().toStdString();
    // emplace fails on a pair already heard. `at` then points to the control heard first, which
    // names the clash.
    const auto [at, added] = heard.emplace(said, w->objectName());
    EXPECT_TRUE(added) << w->objectName().toStdString() << " sounds like "
                       << at->second.toStdString();
  }
}

TEST_F(SeenOnScreen, ScreenReadersHearWhatEachPictureShows) {
  Form1Controls& f = Form();
  QStringList heard;
  for (QLabel* picture : f.window->findChildren<QLabel*>()) {
    // Only labels that hold a pixmap count as pictures.
    if (picture->pixmap().isNull()) continue;
    const QString name =
        QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Name).trimmed();
    const std::string where = picture->objectName().toStdString();
    EXPECT_FALSE(name.isEmpty()) << where;
    // Its own name, not the caption of the panel it lies in.
    for (QWidget* p = picture->parentWidget(); p != nullptr; p = p->parentWidget()) {
      if (auto* group = qobject_cast<QGroupBox*>(p)) {
        EXPECT_NE(name, group->title().trimmed()) << where;
      }
    }
    EXPECT_FALSE(heard.contains(name)) << where;
    heard << name;
  }
  // Exactly three pictures are found, each with its own distinct name.
  EXPECT_EQ(heard.size(), 3);
}

TEST_F(SeenOnScreen, AScreenReaderHearsTheErrorBoxsMessage) {
  const QString text = Report("\"abc\" is an invalid float");
  QString description;
  QStringList staticTexts;
  // ShowError blocks in the dialog's own event loop, so the inspection is queued first. It runs
  // once that loop starts, reads the open box, then closes it.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    description = face->text(QAccessible::Description);
    for (int i = 0; i < face->childCount(); ++i)
      if (face->child(i)->role() == QAccessible::StaticText)
        staticTexts << face->child(i)->text(QAccessible::Name);
    // Closing the dialog rejects it, which ends exec and lets ShowError return.
    box->close();
  });
  MessageBoxPresenter presenter;
  presenter.ShowError(QStringLiteral("sagitor"), text);
  EXPECT_EQ(description, text);
  EXPECT_TRUE(staticTexts.contains(text)) << staticTexts.join(" | ").toStdString();
}

TEST_F(SeenOnScreen, TheCellEditorTakesTheSelectedRowsColours) {
  Form1Controls& f = Form();
  Click(f.BtnGauge);
  // Setting a cell's text and then taking the editor leaves the editor open in the selected row.
  f.ListGauge->SetCell(0, 1, "A");
  QWidget* editor = f.ListGauge->CellEditor();
  ASSERT_NE(editor, nullptr);
  const QImage shot = f.ListGauge->viewport()->grab().toImage();
  const QRect cell = f.ListGauge->visualRect(f.ListGauge->model()->index(0, 0));
  const QRect next = f.ListGauge->visualRect(f.ListGauge->model()->index(0, 1));
  // Blank parts of the editor's cell and of the next cell in the row.
  const QColor inEditor = shot.pixelColor(cell.right() - 4, cell.center().y());
  const QColor inRow = shot.pixelColor(next.right() - 4, next.center().y());
  EXPECT_EQ(inEditor, inRow);
  // A white background would be the plain base colour rather than the selected row's colour.
  EXPECT_NE(inEditor, QColor(Qt::white));
}

// The real error box must stay at most 600 pixels wide, wrap its text, and be tall enough to show
// every line of it.
TEST_F(SeenOnScreen, TheErrorBoxWrapsALongTextInASensibleWidthAndShowsAllOfIt) {
  struct Case {
    const char* name;
    QString text;
    int minLines;
  };
  const Case cases[] = {
      {"255 characters", Report("\"" + QString(250, QLatin1Char('7')) + "\" is an invalid float"),
       6},
      {"short", Report("\"abc\" is an invalid float"), 4},
  };
  for (const auto& c : cases) {
    // The real box, as the user meets it: inspected while it is open, then cancelled.
    int width = 0, needed = 0, shownHeight = 0, lineHeight = 1;
    QString shownText;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      width = box->width();
      // If the named text widget is missing, shownText stays empty and the text check fails.
      if (const auto* text = box->findChild<WrappedText*>(QStringLiteral("ErrorText"))) {
        shownText = text->Text();
        // heightForWidth at the widget's current width gives the height that all of the wrapped
        // text needs.
        needed = text->heightForWidth(text->width());
        shownHeight = text->height();
        lineHeight = text->fontMetrics().height();
      }
      box->close();
    });
    MessageBoxPresenter presenter;
    // Closing the box counts as Cancel, so ShowError returns false.
    EXPECT_FALSE(presenter.ShowError(QStringLiteral("sagitor"), c.text)) << c.name;
    EXPECT_LE(width, 600) << c.name;
    EXPECT_EQ(shownText, c.text) << c.name;  // byte for byte
    // All of the text fits the area it is drawn in: nothing cut at the right or bottom.
    EXPECT_LE(needed, shownHeight) << c.name;
    // The number of lines shown is the height divided by the line height. The 255-character case
    // needs at least 6.
    EXPECT_GE(shownHeight / lineHeight, c.minLines) << c.name;
  }
}

// A 40,000-byte cell stays whole and editable. A one-megabyte cell, 1,048,576 bytes, is made
// read-only and saved back exactly as it was read.
TEST_F(SeenOnScreen, LongCellsAreHeldWholeOrLeftUntouched) {
  Form1Controls& f = Form();
  const std::string header = "\"Gauge name\",\"Ball diam\",\"Probe spacing\"\r\n";
  struct Case {
    const char* name;
    std::size_t length;
    bool editable;
  };
  const Case cases[] = {{"40,000 bytes", 40000, true}, {"one megabyte", 1 << 20, false}};
  for (const auto& c : cases) {
    // The file holds the header and one row whose name is the long run of 'n'.
    WriteBytes("GaugeData.csv", header + std::string(c.length, 'n') + ",2,50\r\n");
    Click(f.BtnGauge);
    auto* editor = qobject_cast<QLineEdit*>(f.ListGauge->CellEditor());
    ASSERT_NE(editor, nullptr) << c.name;
    // Painting takes only the start of a cell.
    EXPECT_LE(f.ListGauge->model()->index(0, 0).data().toString().size(), 1024) << c.name;
    // end(false) moves the cursor to the end without selecting, so Backspace removes exactly one
    // character when the editor allows it.
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_Backspace);
    Click(f.BtnSave);
    // For 40,000 bytes, 39,999 are kept. The read-only megabyte is unchanged.
    const std::size_t kept = c.editable ? c.length - 1 : c.length;
    EXPECT_EQ(ReadBytes("GaugeData.csv"), header + std::string(kept, 'n') + ",2,50\r\n") << c.name;
    if (c.editable) {
      EXPECT_EQ(editor->text().size(), static_cast<qsizetype>(kept)) << c.name;
    }
    EXPECT_EQ(editor->isReadOnly(), !c.editable) << c.name;
    Click(f.BtnContinue);
  }
}

}  // namespace
}  // namespace sagitor::testing
