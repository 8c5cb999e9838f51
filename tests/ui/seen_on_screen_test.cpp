// What a person sees and reaches, not only what the widgets store: result boxes show
// their numbers from the first digit, covered controls stay out of the keyboard's way,
// a pasted line break never splits a gauge, boxes carry their captions for screen
// readers, and long texts neither freeze the grid nor get cut.
#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <string>

#include "tests/support/files.h"
#include "ui/message_box.h"
#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using SeenOnScreen = WindowTest;

// A box of the same size, font, palette and text that shows the text from its first
// character: what the user must see.
QImage ShownFromTheStart(const QLineEdit* box) {
  QLineEdit reference(box->parentWidget());
  reference.setGeometry(box->geometry());
  reference.setFont(box->font());
  reference.setPalette(box->palette());
  reference.setFrame(box->hasFrame());
  reference.setAlignment(box->alignment());
  reference.setReadOnly(box->isReadOnly());
  reference.setText(box->text());
  reference.setCursorPosition(0);
  reference.show();
  return reference.grab().toImage();
}

TEST_F(SeenOnScreen, ResultBoxesShowTheirNumbersFromTheFirstDigit) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    std::function<void()> act;
    QLineEdit* box;
    const char* text;
  };
  const auto gauge = [&](const char* spacing, const char* ball, const char* displacement) {
    return [&f, spacing, ball, displacement] {
      f.EditChord->setText(spacing);
      f.EditBallDiam->setText(ball);
      f.EditDispl->setText(displacement);
    };
  };
  const auto points = [&] {
    Click(f.Btn3points);
    const char* texts[] = {"0.1", "0.3", "0.2", "0.6", "0.3", "0.9"};
    QLineEdit* boxes[] = {f.EditX1, f.EditY1, f.EditX2, f.EditY2, f.EditX3, f.EditY3};
    for (int i = 0; i < 6; ++i) boxes[i]->setText(texts[i]);
    Click(f.BtnCalc3points);
  };
  const auto fromTable = [&] {
    Click(f.BtnGauge);
    f.ListGauge->SetCell(1, 1, "2.00000000000000000000001");
    f.ListGauge->SetCell(2, 1, "50.0000000000000000000001");
    Click(f.BtnContinue);
  };
  const Case cases[] = {
      {"typed displacement", gauge("50", "2", "6"), f.EditRadius, "54.0833333333333"},
      {"tiny radius", gauge("1E-150", "0", "-3E-150"), f.EditRadius, "-1.54166666666667E-150"},
      {"three-point radius", points, f.EditR, "2.27901729516859E15"},
      {"centre X", points, f.EditX0, "-2.1620656438947E15"},
      {"centre Y", points, f.EditY0, "720688547964899"},
      {"spacing from the table", fromTable, f.EditChord, "50.0000000000000000000001"},
      {"ball from the table", fromTable, f.EditBallDiam, "2.00000000000000000000001"},
  };
  for (const auto& c : cases) {
    c.act();
    ASSERT_EQ(c.box->text(), c.text) << c.name;
    EXPECT_EQ(c.box->grab().toImage(), ShownFromTheStart(c.box)) << c.name;
    f.GroupTable->hide();
    f.Group3points->hide();
  }
  for (const Message& m : messages_) EXPECT_EQ(m.kind, Message::Info) << m.text.toStdString();
}

// Covered: below the panel in the stacking order, and wholly inside its rectangle.
bool IsCovered(const QWidget* w, const QWidget* panel) {
  const QWidget* form = panel->parentWidget();
  if (w == panel || panel->isAncestorOf(w)) return false;
  const QWidget* top = w;
  while (top->parentWidget() != form) top = top->parentWidget();
  if (form->children().indexOf(top) > form->children().indexOf(panel)) return false;
  return panel->geometry().contains(QRect(w->mapTo(form, QPoint(0, 0)), w->size()));
}

// The controls Tab may stop at. Of two radio buttons the toolkit itself lets only the
// checked one take Tab, so they are left out.
QStringList TabStops(const QWidget& form) {
  QStringList names;
  for (const QWidget* w : form.findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && !w->inherits("QRadioButton")) names << w->objectName();
  return names;
}

TEST_F(SeenOnScreen, TabNeverLandsOnAControlAShownPanelCovers) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    QPushButton* open;
    QWidget* panel;
    QPushButton* close;
    int covered;  // controls that Tab could reach before
  };
  const Case cases[] = {
      {"three-point panel", f.Btn3points, f.Group3points, f.BtnCloseGrp, 9},
      {"gauge table", f.BtnGauge, f.GroupTable, f.BtnContinue, 0},
  };
  for (const auto& c : cases) {
    const QStringList reachableBefore = TabStops(*f.window);
    Click(c.open);
    ASSERT_TRUE(c.panel->isVisible()) << c.name;
    int covered = 0;
    for (QWidget* w : f.window->findChildren<QWidget*>())
      covered += IsCovered(w, c.panel) && (w->focusPolicy() & Qt::TabFocus) == 0 &&
                 w->isVisibleTo(f.window) && w->isEnabled();
    EXPECT_GE(covered, c.covered) << c.name;
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr) << c.name;
      EXPECT_FALSE(IsCovered(focus, c.panel))
          << c.name << ": Tab reached " << focus->objectName().toStdString();
    }
    Click(c.close);
    EXPECT_EQ(TabStops(*f.window), reachableBefore)
        << c.name << ": covered controls get the focus back";
  }
  // With the panel gone, typing in the displacement calculates again.
  f.EditChord->setText("50");
  f.EditBallDiam->setText("2");
  Retype(f.EditDispl, "6");
  EXPECT_EQ(f.EditRadius->text(), "54.0833333333333");
}

TEST_F(SeenOnScreen, APastedLineBreakBecomesOneSpaceInTheCellAndTheFile) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    QString pasted;
  };
  const Case cases[] = {
      {"LF", "Big\nold"}, {"CR LF", "Big\r\nold"}, {"CR", "Big\rold"}, {"trailing", "Big old\r\n"}};
  for (const auto& c : cases) {
    Click(f.BtnGauge);
    auto* editor = qobject_cast<QLineEdit*>(f.ListGauge->CellEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());
    editor->selectAll();
    QGuiApplication::clipboard()->setText(c.pasted);
    ASSERT_EQ(QGuiApplication::clipboard()->text(), c.pasted) << c.name;
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    const QString expected =
        QString(c.pasted).replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
    EXPECT_EQ(editor->text(), expected) << c.name;
    EXPECT_EQ(f.ListGauge->Cell(0, 1), expected) << c.name;
    Click(f.BtnSave);
    const std::string saved = ReadBytes("GaugeData.csv");
    EXPECT_EQ(saved.substr(42, saved.find("\r\n", 42) - 42), "\"" + expected.toStdString() + "\",,")
        << c.name;
    Click(f.BtnContinue);
    Click(f.BtnGauge);  // loads what was saved
    EXPECT_EQ(f.ListGauge->Table().RowCount(), 11) << c.name;
    EXPECT_EQ(f.ListGauge->Cell(0, 1), expected) << c.name;
    Click(f.BtnContinue);
  }
  EXPECT_TRUE(messages_.size() == 1 && messages_[0].text == "No data file, create and save data");
}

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

TEST_F(SeenOnScreen, TheCellEditorTakesTheSelectedRowsColours) {
  Form1Controls& f = Form();
  Click(f.BtnGauge);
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
  EXPECT_NE(inEditor, QColor(Qt::white));
}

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
      if (const auto* text = box->findChild<WrappedText*>(QStringLiteral("ErrorText"))) {
        shownText = text->Text();
        needed = text->heightForWidth(text->width());
        shownHeight = text->height();
        lineHeight = text->fontMetrics().height();
      }
      box->close();
    });
    MessageBoxPresenter presenter;
    EXPECT_FALSE(presenter.ShowError(QStringLiteral("sagitor"), c.text)) << c.name;
    EXPECT_LE(width, 600) << c.name;
    EXPECT_EQ(shownText, c.text) << c.name;  // byte for byte
    // All of the text fits the area it is drawn in: nothing cut at the right or bottom.
    EXPECT_LE(needed, shownHeight) << c.name;
    EXPECT_GE(shownHeight / lineHeight, c.minLines) << c.name;
  }
}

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
    WriteBytes("GaugeData.csv", header + std::string(c.length, 'n') + ",2,50\r\n");
    Click(f.BtnGauge);
    auto* editor = qobject_cast<QLineEdit*>(f.ListGauge->CellEditor());
    ASSERT_NE(editor, nullptr) << c.name;
    // Painting takes only the start of a cell.
    EXPECT_LE(f.ListGauge->model()->index(0, 0).data().toString().size(), 1024) << c.name;
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_Backspace);
    Click(f.BtnSave);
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
