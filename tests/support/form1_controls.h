// The main window's controls as the tests reach them: found by the object names the
// layout file gives them, with the window itself beside them. A control missing from
// the layout fails the test that looks for it.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "ui/gauge_grid.h"

namespace sagitor::testing {

// findChild searches every descendant of the window for an object of this type with this name, so
// an object of another type counts as missing. The logic_error it throws fails the test that
// asked.
template <class Control>
Control* Find(QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(QString::fromLatin1(name));
  if (control == nullptr) throw std::logic_error(std::string("no control named ") + name);
  return control;
}

// Holds a pointer to each named control of the window, all looked up once in the constructor, so
// the first missing name stops construction with an exception. The struct owns nothing: the
// widgets belong to the window, which has to outlive it.
struct Form1Controls {
  // Members are initialised in the order they are declared below, not in the order of this list,
  // so the two orders should be kept the same when a control is added.
  explicit Form1Controls(QWidget& w)
      : window(&w),
        Label1(Find<QLabel>(w, "Label1")),
        Label2(Find<QLabel>(w, "Label2")),
        Image2(Find<QLabel>(w, "Image2")),
        Bevel1(Find<QFrame>(w, "Bevel1")),
        LabelDispl(Find<QLabel>(w, "LabelDispl")),
        LabelRadius(Find<QLabel>(w, "LabelRadius")),
        Panel1(Find<QFrame>(w, "Panel1")),
        Image1(Find<QLabel>(w, "Image1")),
        Label3(Find<QLabel>(w, "Label3")),
        Label4(Find<QLabel>(w, "Label4")),
        Label5(Find<QLabel>(w, "Label5")),
        Label6(Find<QLabel>(w, "Label6")),
        Label7(Find<QLabel>(w, "Label7")),
        EditDispl(Find<QLineEdit>(w, "EditDispl")),
        EditRadius(Find<QLineEdit>(w, "EditRadius")),
        GroupBox1(Find<QGroupBox>(w, "GroupBox1")),
        LabelChord(Find<QLabel>(w, "LabelChord")),
        LabelBallDiam(Find<QLabel>(w, "LabelBallDiam")),
        EditChord(Find<QLineEdit>(w, "EditChord")),
        EditBallDiam(Find<QLineEdit>(w, "EditBallDiam")),
        BtnCalc(Find<QPushButton>(w, "BtnCalc")),
        BtnClose(Find<QPushButton>(w, "BtnClose")),
        BtnGauge(Find<QPushButton>(w, "BtnGauge")),
        RadioMeasure(Find<QGroupBox>(w, "RadioMeasure")),
        RadioExternal(Find<QRadioButton>(w, "RadioExternal")),
        RadioInternal(Find<QRadioButton>(w, "RadioInternal")),
        GroupTable(Find<QGroupBox>(w, "GroupTable")),
        Label8(Find<QLabel>(w, "Label8")),
        ListGauge(Find<GaugeGrid>(w, "ListGauge")),
        BtnSave(Find<QPushButton>(w, "BtnSave")),
        BtnContinue(Find<QPushButton>(w, "BtnContinue")),
        Btn3points(Find<QPushButton>(w, "Btn3points")),
        Group3points(Find<QGroupBox>(w, "Group3points")),
        Image3(Find<QLabel>(w, "Image3")),
        LabelX1(Find<QLabel>(w, "LabelX1")),
        LabelY1(Find<QLabel>(w, "LabelY1")),
        LabelX2(Find<QLabel>(w, "LabelX2")),
        LabelY2(Find<QLabel>(w, "LabelY2")),
        LabelX3(Find<QLabel>(w, "LabelX3")),
        LabelY3(Find<QLabel>(w, "LabelY3")),
        LabelX0(Find<QLabel>(w, "LabelX0")),
        LabelY0(Find<QLabel>(w, "LabelY0")),
        LabelR(Find<QLabel>(w, "LabelR")),
        Label9(Find<QLabel>(w, "Label9")),
        EditX1(Find<QLineEdit>(w, "EditX1")),
        EditY1(Find<QLineEdit>(w, "EditY1")),
        EditX2(Find<QLineEdit>(w, "EditX2")),
        EditY2(Find<QLineEdit>(w, "EditY2")),
        EditX3(Find<QLineEdit>(w, "EditX3")),
        EditY3(Find<QLineEdit>(w, "EditY3")),
        EditX0(Find<QLineEdit>(w, "EditX0")),
        EditY0(Find<QLineEdit>(w, "EditY0")),
        EditR(Find<QLineEdit>(w, "EditR")),
        BtnCalc3points(Find<QPushButton>(w, "BtnCalc3points")),
        BtnCloseGrp(Find<QPushButton>(w, "BtnCloseGrp")) {}

  // 0 External, 1 Internal: the selected item of RadioMeasure.
  int RadioMeasureIndex() const { return RadioExternal->isChecked() ? 0 : 1; }

  // The window the lookups ran on. Every pointer is const, so an instance stays bound to the
  // controls it found at construction.
  QWidget* const window;
  QLabel* const Label1;
  QLabel* const Label2;
  QLabel* const Image2;
  QFrame* const Bevel1;
  QLabel* const LabelDispl;
  QLabel* const LabelRadius;
  QFrame* const Panel1;
  QLabel* const Image1;
  QLabel* const Label3;
  QLabel* const Label4;
  QLabel* const Label5;
  QLabel* const Label6;
  QLabel* const Label7;
  QLineEdit* const EditDispl;
  QLineEdit* const EditRadius;
  QGroupBox* const GroupBox1;
  QLabel* const LabelChord;
  QLabel* const LabelBallDiam;
  QLineEdit* const EditChord;
  QLineEdit* const EditBallDiam;
  QPushButton* const BtnCalc;
  QPushButton* const BtnClose;
  QPushButton* const BtnGauge;
  // RadioMeasure is found as a group box, and its choice is read through the two radio buttons, as
  // RadioMeasureIndex does: anything other than RadioExternal being checked counts as 1.
  QGroupBox* const RadioMeasure;
  QRadioButton* const RadioExternal;
  QRadioButton* const RadioInternal;
  QGroupBox* const GroupTable;
  QLabel* const Label8;
  // ListGauge must really be a GaugeGrid; another widget type under that name would count as
  // missing.
  GaugeGrid* const ListGauge;
  QPushButton* const BtnSave;
  QPushButton* const BtnContinue;
  QPushButton* const Btn3points;
  // Group3points and the labels and edits after it are looked up like the rest; nesting inside a
  // group box does not matter, since the search reaches every level below the window.
  QGroupBox* const Group3points;
  QLabel* const Image3;
  QLabel* const LabelX1;
  QLabel* const LabelY1;
  QLabel* const LabelX2;
  QLabel* const LabelY2;
  QLabel* const LabelX3;
  QLabel* const LabelY3;
  QLabel* const LabelX0;
  QLabel* const LabelY0;
  QLabel* const LabelR;
  QLabel* const Label9;
  QLineEdit* const EditX1;
  QLineEdit* const EditY1;
  QLineEdit* const EditX2;
  QLineEdit* const EditY2;
  QLineEdit* const EditX3;
  QLineEdit* const EditY3;
  QLineEdit* const EditX0;
  QLineEdit* const EditY0;
  QLineEdit* const EditR;
  QPushButton* const BtnCalc3points;
  QPushButton* const BtnCloseGrp;
};

}  // namespace sagitor::testing
