#include "ui/form1.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QMetaObject>
#include <QPixmap>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/calculations.h"
#include "core/errors.h"
#include "core/float_env.h"
#include "core/regional_format.h"
#include "store/gauge_file.h"
#include "ui/application.h"
#include "ui/colours.h"
#include "ui/main_window.h"
#include "ui/utf8.h"

namespace sagitor {

namespace {

// GaugeData.csv lives in the working directory at the moment of each load or save.
const std::filesystem::path kGaugeFileDir = ".";

// Told once, when a load or save found that a save had been cut off while it rewrote the
// file, and put the table back as it was before that save.
void TellIfRestored(Recovery recovery) {
  if (recovery == Recovery::kRestored)
    ShowInfoMessage(
        QStringLiteral("The last save of the gauge table was interrupted. The table as it was "
                       "before that save has been restored."));
}

QString Display(double value) { return QString::fromStdString(RealToText(value)); }

// A text written by the program raises the box's change event only when it differs.
// Either way the box then shows the text from its first character: a box narrower than
// its number must show the leading digits, never the tail.
void WriteText(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
  edit->setCursorPosition(0);
}

void SetPixelFont(QWidget* w, int pixels, bool bold = false) {
  QFont f = w->font();
  f.setPixelSize(pixels);
  f.setBold(bold);
  w->setFont(f);
}

// A caption label sits left of its box: its right edge `gap` pixels from the box,
// centred vertically on it, as wide as its text in its font.
void PlaceLabelLeftOf(QLabel* label, const QLineEdit* edit, int gap) {
  label->adjustSize();
  label->move(edit->x() - gap - label->width(), edit->y() + (edit->height() - label->height()) / 2);
}

// True when `panel` lies above `w` (or above the panel holding it) and covers all of it.
bool IsCoveredBy(const QWidget* w, const QWidget* panel) {
  const QWidget* parent = panel->parentWidget();
  if (w == panel || panel->isAncestorOf(w) || !parent->isAncestorOf(w)) return false;
  const QWidget* below = w;
  while (below->parentWidget() != parent) below = below->parentWidget();
  // Siblings are stacked in the order of their parent's children, the last on top.
  const QObjectList& stack = parent->children();
  if (stack.indexOf(below) > stack.indexOf(panel)) return false;
  return panel->geometry().contains(QRect(w->mapTo(parent, QPoint(0, 0)), w->size()));
}

// The first control inside `panel` that Tab reaches.
QWidget* FirstTabStopIn(QWidget* panel) {
  for (QWidget* w = panel->nextInFocusChain(); w != panel; w = w->nextInFocusChain())
    if (panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(panel) &&
        w->isEnabled())
      return w;
  return nullptr;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), radioMeasureItems_(new QButtonGroup(this)) {
  setupUi(this);
  indicator_ = new IndicatorFeed(EditDispl, this);
  radioMeasureItems_->addButton(RadioExternal, 0);
  radioMeasureItems_->addButton(RadioInternal, 1);
  ApplyLook();
  UseSharpPictures();
  ConnectHandlers();
  for (QWidget* panel : {GroupTable, Group3points}) panel->installEventFilter(this);
  notePool_.setMaxThreadCount(1);
}

TForm1::~TForm1() {
  // A note still being worked out uses the checker: it finishes first.
  notePending_.reset();
  notePool_.waitForDone();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GroupTable || watched == Group3points) {
    const auto panel = static_cast<QWidget*>(watched);
    // A panel's own hide comes before the toolkit moves the focus on from it.
    if (event->type() == QEvent::Hide && panel->isHidden())
      PanelClosing(panel);
    else if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
      UpdateCoveredControls();
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::UpdateCoveredControls() {
  for (const QPointer<QWidget>& w : covered_)
    if (w) w->setEnabled(true);
  covered_.clear();
  QWidget* focus = QApplication::focusWidget();
  QWidget* focusCoveredBy = nullptr;
  for (QWidget* panel : {GroupTable, Group3points}) {
    if (panel->isHidden()) continue;
    for (QWidget* w : findChildren<QWidget*>()) {
      if (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !IsCoveredBy(w, panel)) continue;
      covered_.emplace_back(w);
      if (w == focus) focusCoveredBy = panel;
    }
  }
  // The keyboard must not stay in a control the user can no longer see: it moves into
  // the panel before the control is disabled.
  if (focusCoveredBy != nullptr)
    if (QWidget* next = FirstTabStopIn(focusCoveredBy)) next->setFocus(Qt::OtherFocusReason);
  for (const QPointer<QWidget>& w : covered_) w->setEnabled(false);
}

void TForm1::PanelClosing(QWidget* panel) {
  QWidget* focus = QApplication::focusWidget();
  const bool focusLost = focus == nullptr || focus == panel || panel->isAncestorOf(focus);
  UpdateCoveredControls();
  QWidget* opener = panel == GroupTable ? static_cast<QWidget*>(BtnGauge) : Btn3points;
  if (focusLost && opener->isEnabled()) opener->setFocus(Qt::OtherFocusReason);
}

// Texts, geometry, buddies and tab order come from the layout file, colours from their
// table (ui/colours.cpp). What neither can say: the frame's buttons, the window's place,
// pixel font sizes, captions placed by their measured width, and labels sized to their
// text.
void TForm1::ApplyLook() {
  // Frame: system menu and minimise only; the close box stays.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(75, 0);

  ApplyColours(*this);

  // The application's 13-pixel font is every control's; the radius boxes, their
  // captions and the credits' first lines are larger.
  for (QLineEdit* e : {EditRadius, EditR}) SetPixelFont(e, 27);
  for (QLabel* l : {LabelRadius, LabelR}) SetPixelFont(l, 16, true);
  for (QLabel* l : {Label1, Label2, Label3}) SetPixelFont(l, 19);

  // Grid rows a little taller than the font.
  ListGauge->verticalHeader()->setDefaultSectionSize(ListGauge->fontMetrics().height() + 6);
  PlaceLabelLeftOf(LabelChord, EditChord, 3);
  PlaceLabelLeftOf(LabelBallDiam, EditBallDiam, 3);
  PlaceLabelLeftOf(LabelDispl, EditDispl, 3);
  PlaceLabelLeftOf(LabelRadius, EditRadius, 5);
  PlaceLabelLeftOf(LabelR, EditR, 5);
  for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7}) l->adjustSize();
  Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);

  // A screen reader names each box after its caption label.
  for (QLabel* l : findChildren<QLabel*>())
    if (QWidget* box = l->buddy()) box->setAccessibleName(l->text().trimmed());

  // The instruction's line breaks are CR LF, which the layout file cannot carry.
  Label9->setText(
      QStringLiteral("Enter XY coordinates of\r\n3 points on a curve to \r\n"
                     "calculate the  radius and\r\ncoordinates of centre."));
}

// On a screen scaled above 1 the pictures come from their files of twice the size, so
// they are as sharp as the text; at scale 1 those files are never read.
void TForm1::UseSharpPictures() {
  const qreal ratio = devicePixelRatioF();
  if (ratio <= 1) return;
  const std::pair<QLabel*, const char*> pictures[] = {
      {Image1, "logo"}, {Image2, "gauge_photo"}, {Image3, "diagram"}};
  for (const auto& [label, name] : pictures) {
    // The file name's "@2x" gives the picture its pixel ratio of 2.
    QPixmap sharp(QStringLiteral(":/pictures/%1@2x.jpg").arg(QLatin1String(name)));
    // A picture shown at its own size is brought to the screen's ratio here; a
    // stretched one is scaled by its label anyway.
    if (ratio != sharp.devicePixelRatio() && !label->hasScaledContents()) {
      const QSize logical = label->pixmap().size();
      sharp = sharp.scaled((QSizeF(logical) * ratio).toSize(), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
      sharp.setDevicePixelRatio(ratio);
    }
    label->setPixmap(sharp);
  }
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
  WriteText(EditRadius, Display(reading->radius));
  // The radius's uncertainty for the displacement as typed, when it is ready.
  ForgetNote();
  RequestNote({*reading, type, displacementText, CurrentNumberFormat(), noteGeneration_});
}

void TForm1::ForgetNote() {
  ++noteGeneration_;
  notePending_.reset();
  EditRadius->SetNote(QString());
}

void TForm1::RequestNote(NoteRequest request) {
  if (noteRunning_)
    notePending_ = std::move(request);
  else
    StartNote(std::move(request));
}

void TForm1::StartNote(NoteRequest request) {
  noteRunning_ = true;
  notePool_.start([this, request = std::move(request)] {
    InitFloatEnvironment();
    // A reading whose uncertainty cannot be stated (a value beyond the double range on
    // the way) leaves the box without a note: the radius was computed, and no error box
    // may stand in its way.
    std::string note;
    try {
      note = ReadingUncertaintyTooltip(request.reading, request.type, request.displacementText,
                                       request.format, uncertaintyChecker_);
    } catch (...) {
      note.clear();
    }
    QMetaObject::invokeMethod(
        this, [this, generation = request.generation, note] { NoteReady(generation, note); },
        Qt::QueuedConnection);
  });
}

void TForm1::NoteReady(std::uint64_t generation, const std::string& note) {
  noteRunning_ = false;
  if (generation == noteGeneration_) EditRadius->SetNote(QString::fromStdString(note));
  if (notePending_) {
    NoteRequest next = std::move(*notePending_);
    notePending_.reset();
    StartNote(std::move(next));
  }
}

void TForm1::EditDisplChange(QObject* sender) {
  if (IsScreenedDisplacement(Utf8(EditDispl->text()))) return;
  BtnCalcClick(sender);
}

void TForm1::EditChordChange(QObject*) {
  EditRadius->setText(QString());
  ForgetNote();
}

void TForm1::BtnCloseClick(QObject*) { close(); }

void TForm1::BtnGaugeClick(QObject*) {
  ListGauge->SetCell(0, 0, QStringLiteral("Gauge name"));
  ListGauge->SetCell(1, 0, QStringLiteral("Ball diam"));
  ListGauge->SetCell(2, 0, QStringLiteral("Probe spacing"));
  if (GaugeFileExists(kGaugeFileDir))
    TellIfRestored(ListGauge->LoadFromFile(kGaugeFileDir));
  else
    ShowInfoMessage(QStringLiteral("No data file, create and save data"));
  GroupTable->show();
  ListGauge->setFocus();
}

void TForm1::BtnSaveClick(QObject*) {
  TellIfRestored(SaveGaugeTable(kGaugeFileDir, ListGauge->Table()));
}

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
  const std::optional<CircleResult> circle =
      CircleFromTexts({t[0], t[1], t[2], t[3], t[4], t[5]}, CurrentNumberFormat());
  // Points that give no circle show the radius -50 and no centre; an old centre must not
  // stay beside it.
  WriteText(EditR, Display(circle ? circle->radius : -50));
  WriteText(EditX0, circle ? Display(circle->x0) : QString());
  WriteText(EditY0, circle ? Display(circle->y0) : QString());
}

std::unique_ptr<QWidget> CreateForm1(QWidget* parent) { return std::make_unique<TForm1>(parent); }

}  // namespace sagitor
