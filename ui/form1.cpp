#include "ui/form1.h"

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPalette>

#include <optional>
#include <string>

#include "core/calculations.h"
#include "core/gauge_reading.h"
#include "core/regional_format.h"
#include "store/gauge_file.h"
#include "ui/application.h"

namespace sagitor {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kLightYellow(255, 255, 193);
const QColor kLightGreen(215, 255, 215);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

std::string Utf8(const QString& text) { return text.toStdString(); }
QString Display(double value) { return QString::fromStdString(RealToText(value)); }

// A text written by the program raises the box's change event only when it differs.
void WriteText(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

void SetPixelFont(QWidget* w, int pixels, bool bold = false) {
  QFont f = w->font();
  f.setPixelSize(pixels);
  f.setBold(bold);
  w->setFont(f);
}

void SetColor(QWidget* w, QPalette::ColorRole role, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(role, color);
  w->setPalette(p);
}

void SetTextColor(QWidget* w, const QColor& color) {
  SetColor(w, QPalette::WindowText, color);
  SetColor(w, QPalette::Text, color);
  SetColor(w, QPalette::ButtonText, color);
}

// A caption label sits left of its box: its right edge `gap` pixels from the box,
// centred vertically on it, as wide as its text in its font.
void PlaceLabelLeftOf(QLabel* label, const QLineEdit* edit, int gap) {
  label->adjustSize();
  label->move(edit->x() - gap - label->width(), edit->y() + (edit->height() - label->height()) / 2);
}

void SetOpaqueBackground(QWidget* w, const QColor& color) {
  SetColor(w, QPalette::Window, color);
  w->setAutoFillBackground(true);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), radioMeasureItems_(new QButtonGroup(this)) {
  setupUi(this);
  radioMeasureItems_->addButton(RadioExternal, 0);
  radioMeasureItems_->addButton(RadioInternal, 1);
  ApplyLook();
  ConnectHandlers();
}

void TForm1::ApplyLook() {
  // Frame: system menu and minimise only; the close box stays.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(75, 0);
  resize(672, 540);

  // Window: silver, black 13-pixel font inherited by every control.
  SetOpaqueBackground(this, kSilver);
  SetColor(this, QPalette::Button, kSilver);
  SetTextColor(this, Qt::black);
  SetPixelFont(this, 13);

  for (QLineEdit* e : {EditChord, EditBallDiam, EditDispl, EditX1, EditY1, EditX2, EditY2, EditX3,
                       EditY3})
    SetColor(e, QPalette::Base, kLightYellow);
  for (QLineEdit* e : {EditRadius, EditX0, EditY0, EditR}) SetColor(e, QPalette::Base, kLightGreen);

  // The two radius boxes and their labels.
  for (QLineEdit* e : {EditRadius, EditR}) {
    SetTextColor(e, kNavy);
    SetPixelFont(e, 27);
  }
  for (QLabel* l : {LabelRadius, LabelR}) {
    SetTextColor(l, kNavy);
    SetPixelFont(l, 16, true);
  }
  for (QPushButton* b : {BtnCalc, Btn3points}) SetTextColor(b, kNavy);
  // Grid rows a little taller than the font.
  ListGauge->verticalHeader()->setDefaultSectionSize(ListGauge->fontMetrics().height() + 6);
  PlaceLabelLeftOf(LabelChord, EditChord, 3);
  PlaceLabelLeftOf(LabelBallDiam, EditBallDiam, 3);
  PlaceLabelLeftOf(LabelDispl, EditDispl, 3);
  PlaceLabelLeftOf(LabelRadius, EditRadius, 5);
  PlaceLabelLeftOf(LabelR, EditR, 5);

  // The panels carry their own silver.
  for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(GroupTable),
                     static_cast<QWidget*>(Group3points)})
    SetOpaqueBackground(w, kSilver);

  // Credits: banner and copyright red 19 px on silver; brand line blue 19 px on silver;
  // contact lines navy 13 px, transparent. Labels size themselves to their text.
  for (QLabel* l : {Label1, Label2}) {
    SetTextColor(l, kRed);
    SetPixelFont(l, 19);
    SetOpaqueBackground(l, kSilver);
    l->adjustSize();
  }
  SetTextColor(Label3, kBlue);
  SetPixelFont(Label3, 19);
  SetOpaqueBackground(Label3, kSilver);
  Label3->adjustSize();
  for (QLabel* l : {Label4, Label5, Label6, Label7}) {
    SetTextColor(l, kNavy);
    l->adjustSize();
  }
  Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);

  // The instruction's line breaks are CR LF, which the layout file cannot carry.
  Label9->setText(QStringLiteral("Enter XY coordinates of\r\n3 points on a curve to \r\n"
                                 "calculate the  radius and\r\ncoordinates of centre."));
}

void TForm1::ConnectHandlers() {
  connect(BtnCalc, &QPushButton::clicked, this, Guarded([this] { BtnCalcClick(BtnCalc); }));
  connect(EditDispl, &QLineEdit::textChanged, this,
          Guarded([this] { EditDisplChange(EditDispl); }));
  connect(EditChord, &QLineEdit::textChanged, this,
          Guarded([this] { EditChordChange(EditChord); }));
  connect(EditBallDiam, &QLineEdit::textChanged, this,
          Guarded([this] { EditChordChange(EditBallDiam); }));
  connect(BtnClose, &QPushButton::clicked, this, Guarded([this] { BtnCloseClick(BtnClose); }));
  connect(BtnGauge, &QPushButton::clicked, this, Guarded([this] { BtnGaugeClick(BtnGauge); }));
  connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { BtnSaveClick(BtnSave); }));
  connect(BtnContinue, &QPushButton::clicked, this,
          Guarded([this] { BtnContinueClick(BtnContinue); }));
  connect(Btn3points, &QPushButton::clicked, this,
          Guarded([this] { Btn3pointsClick(Btn3points); }));
  connect(BtnCalc3points, &QPushButton::clicked, this,
          Guarded([this] { BtnCalc3pointsClick(BtnCalc3points); }));
  connect(BtnCloseGrp, &QPushButton::clicked, this,
          Guarded([this] { BtnCloseGrpClick(BtnCloseGrp); }));
}

int TForm1::RadioMeasureIndex() const { return radioMeasureItems_->checkedId(); }

void TForm1::BtnCalcClick(QObject*) {
  // Ball diameter and spacing are converted first, so their errors win over the
  // displacement screen (the same calculation as sagitor-calc's).
  const std::string displacementText = Utf8(EditDispl->text());
  const MeasurementType type =
      RadioMeasureIndex() == 0 ? MeasurementType::External : MeasurementType::Internal;
  const std::optional<GaugeReading> reading =
      GaugeRadiusFromTexts(Utf8(EditChord->text()), Utf8(EditBallDiam->text()), displacementText,
                           type, CurrentNumberFormat());
  if (!reading) {
    ShowInfoMessage(QString::fromUtf8(kDisplacementMessage));
    return;
  }
  EditRadius->setText(Display(reading->radius));
  // How far the radius may be off for the displacement as typed.
  EditRadius->setToolTip(QString::fromStdString(UncertaintyNote(
      reading->spacing, reading->displacement, displacementText, CurrentNumberFormat())));
}

void TForm1::EditDisplChange(QObject* sender) {
  if (IsScreenedDisplacement(Utf8(EditDispl->text()))) return;
  BtnCalcClick(sender);
}

void TForm1::EditChordChange(QObject*) {
  EditRadius->setText(QString());
  EditRadius->setToolTip(QString());
}

void TForm1::BtnCloseClick(QObject*) { close(); }

void TForm1::BtnGaugeClick(QObject*) {
  ListGauge->SetCell(0, 0, QStringLiteral("Gauge name"));
  ListGauge->SetCell(1, 0, QStringLiteral("Ball diam"));
  ListGauge->SetCell(2, 0, QStringLiteral("Probe spacing"));
  if (GaugeFileExists())
    ListGauge->LoadFromFile();
  else
    ShowInfoMessage(QStringLiteral("No data file, create and save data"));
  GroupTable->show();
  ListGauge->setFocus();
}

void TForm1::BtnSaveClick(QObject*) { SaveGaugeTable(ListGauge->Table()); }

void TForm1::BtnContinueClick(QObject*) {
  const int row = ListGauge->Row();
  WriteText(EditChord, ListGauge->Cell(2, row));
  WriteText(EditBallDiam, ListGauge->Cell(1, row));
  GroupTable->hide();
}

void TForm1::Btn3pointsClick(QObject*) { Group3points->show(); }

void TForm1::BtnCloseGrpClick(QObject*) { Group3points->hide(); }

void TForm1::BtnCalc3pointsClick(QObject*) {
  // All six conversions, then the computation, then the writes: a failure before the
  // writes leaves every result box as it was.
  const std::string t[6] = {Utf8(EditX1->text()), Utf8(EditY1->text()), Utf8(EditX2->text()),
                            Utf8(EditY2->text()), Utf8(EditX3->text()), Utf8(EditY3->text())};
  const CircleResult circle =
      CircleFromTexts({t[0], t[1], t[2], t[3], t[4], t[5]}, CurrentNumberFormat());
  EditR->setText(Display(circle.radius));
  // Without a circle there is no centre to show; an old one must not stay beside it.
  EditX0->setText(circle.hasCentre ? Display(circle.x0) : QString());
  EditY0->setText(circle.hasCentre ? Display(circle.y0) : QString());
}

}  // namespace sagitor
