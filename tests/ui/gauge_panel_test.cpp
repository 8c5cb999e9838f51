/*
 * Tests the window's gauge table panel as the user meets it. BtnGauge opens it and loads
 * GaugeData.csv from the working directory, or starts an empty table with one message when there
 * is no such file. Continue copies the current row's probe spacing and ball diameter into the
 * calculation boxes, and Save writes the table back. Files are prepared with WriteBytes and
 * checked byte for byte with ReadBytes. The failure cases cover a file with too few columns, one
 * held under LOCK_EX, and a save killed in a child process at its truncate call, which the next
 * opening must undo.
 */
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <filesystem>
#include <functional>
#include <string>

#include "store/gauge_file.h"
#include "tests/support/files.h"
#include "tests/support/store_calls.h"
#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

// A file in the program's format: a quoted title line, then three gauges whose names show a quoted
// comma and doubled quotes, then seven empty rows, all ending in CRLF. Its first 42 bytes are the
// title line alone.
const std::string kExample =
    "\"Gauge name\",\"Ball diam\",\"Probe spacing\"\r\n"
    "Small,3,25.4\r\n"
    "\"Big, old\",6.35,50\r\n"
    "\"My \"\"best\"\"\",4,30\r\n"
    ",,\r\n,,\r\n,,\r\n,,\r\n,,\r\n,,\r\n,,\r\n";

class GaugePanel : public WindowTest {
 protected:
  // Reads every column of one row through Cell(col, row); row 0 is the title row. After a column
  // move it gives the texts in the new order.
  QStringList Row(int row) {
    QStringList texts;
    for (int c = 0; c < Form().ListGauge->Table().ColCount(); ++c)
      texts << Form().ListGauge->Cell(c, row);
    return texts;
  }
  // Each opening reloads the file whenever one exists.
  void Open() { Click(Form().BtnGauge); }
};

// Without a file, opening shows the title row and empty rows with row 1 current. Save then writes
// 82 bytes: the 42-byte title line plus 40 bytes of rows.
TEST_F(GaugePanel, FirstUseWithoutAFileThenSave) {
  Form1Controls& f = Form();
  EXPECT_EQ(f.GroupTable->geometry(), QRect(360, 16, 301, 373));
  EXPECT_EQ(f.GroupTable->title(), " Gauge data  ");
  EXPECT_EQ(f.Label8->text(), "Select, change or add new gauge data.");
  Open();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, Message::Info);
  EXPECT_EQ(messages_[0].text, "No data file, create and save data");
  EXPECT_TRUE(f.GroupTable->isVisible());
  EXPECT_EQ(Row(0), QStringList({"Gauge name", "Ball diam", "Probe spacing"}));
  EXPECT_EQ(f.ListGauge->model()->rowCount(), 10);
  EXPECT_EQ(f.ListGauge->model()->headerData(2, Qt::Horizontal).toString(), "Probe spacing");
  EXPECT_EQ(f.ListGauge->Row(), 1);
  // The focus lands in the editor of the current cell: typing goes straight in.
  ASSERT_NE(f.ListGauge->CellEditor(), nullptr);
  EXPECT_TRUE(f.ListGauge->CellEditor()->hasFocus());

  Click(f.BtnSave);
  const std::string saved = ReadBytes("GaugeData.csv");
  EXPECT_EQ(saved.size(), 82u);
  EXPECT_EQ(saved.substr(0, 42), kExample.substr(0, 42));
  EXPECT_TRUE(f.GroupTable->isVisible());
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(GaugePanel, TypedTextIsSavedWithoutLeavingTheCellAndReloadsAfterRestart) {
  Open();
  // The keys go to the focused cell editor. The cell reads "Small" at once, and Save must include
  // it while the editor is still open.
  QTest::keyClicks(QApplication::focusWidget(), "Small");
  EXPECT_EQ(Form().ListGauge->Cell(0, 1), "Small");
  Click(Form().BtnSave);
  // Bytes 42 to 50 are the first data line: the name, two empty fields and CRLF.
  EXPECT_EQ(ReadBytes("GaugeData.csv").substr(42, 9), "Small,,\r\n");

  // A new window, as after a restart: the saved table, no message.
  const auto againWindow = CreateForm1();
  Form1Controls again(*againWindow);
  againWindow->show();
  messages_.clear();
  Click(again.BtnGauge);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(again.ListGauge->Cell(0, 1), "Small");
  EXPECT_EQ(again.ListGauge->Table().RowCount(), 11);
}

// Row 1 is "Small": Continue copies its spacing 25.4 into EditChord and its diameter 3 into
// EditBallDiam, empties the radius and closes the panel.
TEST_F(GaugePanel, ContinueCopiesSpacingThenBallDiameter) {
  Form1Controls& f = Form();
  WriteBytes("GaugeData.csv", kExample);
  f.EditRadius->setText("old");
  Open();
  EXPECT_EQ(Row(2), QStringList({"Big, old", "6.35", "50"}));
  f.ListGauge->SetCurrentCell(0, 1);
  Click(f.BtnContinue);
  EXPECT_EQ(f.EditChord->text(), "25.4");
  EXPECT_EQ(f.EditBallDiam->text(), "3");
  EXPECT_EQ(f.EditRadius->text(), "");
  EXPECT_FALSE(f.GroupTable->isVisible());

  // Equal texts raise no change: the radius stays.
  Click(f.BtnCalc);
  const QString radius = f.EditRadius->text();
  ASSERT_FALSE(radius.isEmpty());
  Open();
  Click(f.BtnContinue);
  EXPECT_EQ(f.EditRadius->text(), radius);

  // An empty row empties both boxes; Calculate then reports the empty ball diameter.
  Open();
  f.ListGauge->SetCurrentCell(0, 5);
  Click(f.BtnContinue);
  EXPECT_EQ(f.EditChord->text(), "");
  EXPECT_EQ(f.EditBallDiam->text(), "");
  messages_.clear();
  Click(f.BtnCalc);
  ASSERT_EQ(messages_.size(), 1u);
  // The emptied ball diameter is what Calculate reports, as the conversion error for "".
  EXPECT_EQ(messages_[0].text, Report("\"\" is an invalid float"));
}

TEST_F(GaugePanel, MovedColumnsMoveTheirDataForContinueSaveAndLoad) {
  Form1Controls& f = Form();
  WriteBytes("GaugeData.csv", kExample);
  Open();
  // Dragging the "Probe spacing" title onto position 1 (the header's own move signal).
  f.ListGauge->horizontalHeader()->moveSection(2, 1);
  EXPECT_EQ(Row(0), QStringList({"Gauge name", "Probe spacing", "Ball diam"}));
  EXPECT_EQ(f.ListGauge->horizontalHeader()->visualIndex(1), 1);
  EXPECT_EQ(f.ListGauge->columnWidth(1), 89);
  f.ListGauge->SetCurrentCell(0, 1);
  // With spacing now in column 1 and the diameter in column 2, Continue copies 3 into EditChord
  // and 25.4 into EditBallDiam. It goes by column position, not by title.
  Click(f.BtnContinue);
  EXPECT_EQ(f.EditChord->text(), "3");
  EXPECT_EQ(f.EditBallDiam->text(), "25.4");

  Open();  // reloads the file: the move was not saved yet
  EXPECT_EQ(Row(0), QStringList({"Gauge name", "Ball diam", "Probe spacing"}));
  f.ListGauge->horizontalHeader()->moveSection(2, 1);
  // A save after a move writes the columns in their new order, and reloading keeps that order.
  Click(f.BtnSave);
  EXPECT_EQ(ReadBytes("GaugeData.csv").substr(0, 56),
            "\"Gauge name\",\"Probe spacing\",\"Ball diam\"\r\nSmall,25.4,3\r\n");
  Open();
  EXPECT_EQ(Row(1), QStringList({"Small", "25.4", "3"}));
}

TEST_F(GaugePanel, DraggingATitleWithTheMouseMovesTheColumn) {
  Form1Controls& f = Form();
  WriteBytes("GaugeData.csv", kExample);
  Open();
  QHeaderView* titles = f.ListGauge->horizontalHeader();
  QWidget* area = titles->viewport();
  // Presses 40 px into the third title, moves left in 10 px steps to 10 px into the second, then
  // releases. This is a real mouse drag, which must move the column as moveSection did.
  const int y = titles->height() / 2;
  const QPoint from(titles->sectionViewportPosition(2) + 40, y);
  const QPoint to(titles->sectionViewportPosition(1) + 10, y);
  QTest::mousePress(area, Qt::LeftButton, {}, from);
  for (int x = from.x(); x >= to.x(); x -= 10) QTest::mouseMove(area, QPoint(x, y));
  QTest::mouseRelease(area, Qt::LeftButton, {}, to);
  EXPECT_EQ(Row(0), QStringList({"Gauge name", "Probe spacing", "Ball diam"}));
  EXPECT_EQ(Row(1), QStringList({"Small", "25.4", "3"}));
}

// Without a file, reopening keeps the edited table. Once a file exists, each opening reloads it
// and unsaved edits are lost.
TEST_F(GaugePanel, UnsavedEditsAreLostOnlyWhenAFileExists) {
  Form1Controls& f = Form();
  Open();
  f.ListGauge->SetCell(0, 3, "kept");
  Click(f.BtnContinue);
  Open();
  EXPECT_EQ(f.ListGauge->Cell(0, 3), "kept");

  WriteBytes("GaugeData.csv", kExample);
  f.ListGauge->SetCell(0, 1, "lost");
  Open();
  EXPECT_EQ(f.ListGauge->Cell(0, 1), "Small");
}

// Writes 25 data lines after the title, giving 26 rows and a vertical scroll bar. Row 20 stays
// current across a reload, while kExample's 11 rows make row 10, the last, current.
TEST_F(GaugePanel, LoadAdjustsRowsAndTheCurrentRow) {
  Form1Controls& f = Form();
  std::string lines = kExample.substr(0, 42);
  for (int i = 1; i <= 25; ++i) lines.append("g").append(std::to_string(i)).append(",1,2\r\n");
  WriteBytes("GaugeData.csv", lines);
  Open();
  EXPECT_EQ(f.ListGauge->Table().RowCount(), 26);
  EXPECT_TRUE(f.ListGauge->verticalScrollBar()->isVisible());
  f.ListGauge->SetCurrentCell(0, 20);
  Open();
  EXPECT_EQ(f.ListGauge->Row(), 20);

  // Fewer rows: the current row becomes the last one.
  WriteBytes("GaugeData.csv", kExample);
  Open();
  EXPECT_EQ(f.ListGauge->Row(), 10);

  // Only the title line: the title row is current and Continue copies its texts.
  WriteBytes("GaugeData.csv", kExample.substr(0, 42));
  Open();
  EXPECT_EQ(f.ListGauge->Table().RowCount(), 1);
  EXPECT_EQ(f.ListGauge->Row(), 0);
  // With the title row current, Continue copies the titles themselves as texts, with no message.
  Click(f.BtnContinue);
  EXPECT_EQ(f.EditChord->text(), "Probe spacing");
  EXPECT_EQ(f.EditBallDiam->text(), "Ball diam");
  EXPECT_TRUE(messages_.empty());
}

// Even with a vertical bar the columns must fit the viewport, so no horizontal bar appears, and
// Ctrl+End keeps column 0 at the left edge.
TEST_F(GaugePanel, AVerticalScrollBarBringsNoHorizontalOne) {
  Form1Controls& f = Form();
  GaugeGrid* grid = f.ListGauge;
  std::string lines = kExample.substr(0, 42);
  for (int i = 1; i <= 25; ++i) lines.append("g").append(std::to_string(i)).append(",1,2\r\n");
  WriteBytes("GaugeData.csv", lines);
  Open();
  ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
  EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
  // To the last cell: the first column's start stays in view.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid->Row(), 25);
  EXPECT_EQ(grid->columnViewportPosition(0), 0);

  // Without the vertical bar the columns have their own widths again.
  WriteBytes("GaugeData.csv", kExample);
  Open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !grid->verticalScrollBar()->isVisible(); }));
  // Once the vertical bar is gone the widths return to 121, 60 and 89; qWaitFor lets the layout
  // settle after the reload.
  EXPECT_EQ(QList<int>({grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2)}),
            QList<int>({121, 60, 89}));

  // Columns wider than the grid still scroll.
  std::string wide = "a,b,c,d,e\r\n";
  for (int i = 0; i < 25; ++i) wide += "1,2,3,4,5\r\n";
  WriteBytes("GaugeData.csv", wide);
  Open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid->horizontalScrollBar()->isVisible(); }));
}

TEST_F(GaugePanel, KeyboardMovesTheEditorAndTabLeavesTheGrid) {
  Form1Controls& f = Form();
  WriteBytes("GaugeData.csv", kExample);
  Open();
  // Down moves the editor to row 2, opening on "Big, old". The selection is the three cells of
  // model row 1, because the model counts rows without the title row.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(f.ListGauge->Row(), 2);
  ASSERT_NE(f.ListGauge->CellEditor(), nullptr);
  EXPECT_TRUE(f.ListGauge->CellEditor()->hasFocus());
  EXPECT_EQ(static_cast<QLineEdit*>(f.ListGauge->CellEditor())->text(), "Big, old");
  // Only the current row is selected, across all its cells.
  const QModelIndexList selected = f.ListGauge->selectionModel()->selectedIndexes();
  EXPECT_EQ(selected.size(), 3);
  for (const QModelIndex& i : selected) EXPECT_EQ(i.row(), 1);

  // Tab leaves the grid for Save, and Backtab does not put the focus back into the cell editor.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.BtnSave);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_NE(QApplication::focusWidget(), f.ListGauge->CellEditor());  // not a tab stop
}

TEST_F(GaugePanel, TabFromTheCellEditorGoesOnToSave) {
  Form1Controls& f = Form();
  struct Case {
    const char* name;
    bool file;
    std::function<void()> then;  // after the panel opened
  };
  // Tab must reach Save from the grid's first editor, from an editor clicked into, and from one
  // opened after a load. Each case ends with Continue, which closes the panel for the next
  // opening.
  const Case cases[] = {
      {"first use, the editor the grid started with", false, [] {}},
      {"the same editor, clicked into", false, [&] { Click(f.ListGauge->CellEditor()); }},
      {"a file loaded", true, [] {}},
  };
  for (const auto& c : cases) {
    if (c.file) WriteBytes("GaugeData.csv", kExample);
    Open();
    c.then();
    ASSERT_NE(f.ListGauge->CellEditor(), nullptr) << c.name;
    ASSERT_TRUE(f.ListGauge->CellEditor()->hasFocus()) << c.name;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.BtnSave) << c.name;
    Click(f.BtnContinue);
  }
}

// Both columns load, but Continue fails reading column 2 of row 1, leaving EditChord and the panel
// as they were. Reopening then fails the same way on row 0.
TEST_F(GaugePanel, TwoColumnFileFailsOnColumnTwo) {
  Form1Controls& f = Form();
  WriteBytes("GaugeData.csv", "\"Gauge name\",\"Ball diam\"\r\nA,1\r\nB,2\r\n");
  Open();
  ASSERT_TRUE(f.GroupTable->isVisible());
  EXPECT_EQ(f.ListGauge->model()->columnCount(), 2);
  f.EditChord->setText("50");
  Click(f.BtnContinue);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("Index Out of range Cell[Col=2 Row=1]"));
  EXPECT_EQ(f.EditChord->text(), "50");
  EXPECT_TRUE(f.GroupTable->isVisible());

  messages_.clear();
  Click(f.BtnGauge);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("Index Out of range Cell[Col=2 Row=0]"));

  // Saving keeps working and writes the narrower table.
  Click(f.BtnSave);
  EXPECT_EQ(ReadBytes("GaugeData.csv"), "\"Gauge name\",\"Ball diam\"\r\nA,1\r\nB,2\r\n");
}

// While the lock is held, opening and saving each report one error. Once it is released the file
// is still kExample byte for byte.
TEST_F(GaugePanel, LockedFileIsReportedAndNothingOpensOrChanges) {
  Form1Controls& f = Form();
  WriteBytes("GaugeData.csv", kExample);
  // Another program holding the file for writing.
  auto holder = std::make_unique<LockHolder>("GaugeData.csv", LOCK_EX);

  Open();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("Unable to open file \"GaugeData.csv\""));
  EXPECT_FALSE(f.GroupTable->isVisible());

  messages_.clear();
  Click(f.BtnSave);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("Unable to create file \"GaugeData.csv\""));

  holder.reset();
  EXPECT_EQ(ReadBytes("GaugeData.csv"), kExample);
}

// A save cut off while it rewrote the file in place (a file with a second hard link is
// rewritten so): opening the panel puts the table as it was before that save back, says
// so once, and shows it.
TEST_F(GaugePanel, InterruptedSaveIsRestoredAndToldOnce) {
  Form1Controls& f = Form();
  WriteBytes("GaugeData.csv", kExample);
  // The second hard link is made before the fork, so the save rewrites the file in place.
  std::filesystem::create_hard_link("GaugeData.csv", "second-link.csv");
  // The child saves another table with FailFirst, which kills it with SIGKILL at its first
  // truncate call. The parent requires that the child died by a signal, not by _exit.
  const pid_t saver = ::fork();
  if (saver == 0) {
    const FailFirst kill([](const posix::CallInfo& c) { return c.call == posix::Call::kTruncate; },
                         0);
    SaveGaugeTable(".", GaugeTable(2, 40));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(saver, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  // Opening restores kExample and shows it, telling so once; a second opening raises no new
  // message.
  Open();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, Message::Info);
  EXPECT_EQ(messages_[0].text,
            "The last save of the gauge table was interrupted. The table as it was before that "
            "save has been restored.");
  EXPECT_EQ(Row(1), QStringList({"Small", "3", "25.4"}));
  EXPECT_EQ(f.ListGauge->Table().RowCount(), 11);
  EXPECT_EQ(ReadBytes("GaugeData.csv"), kExample);
  Open();
  EXPECT_EQ(messages_.size(), 1u);
}

}  // namespace
}  // namespace sagitor::testing
