// The main window: the gauge-reading panel, the three-point panel, the gauge table
// panel and the credits decorations. Controls come from form1.ui; this class adds
// what the layout cannot hold (pixel fonts, the frame, measured placement) and the
// event handlers.
#pragma once

#include <QButtonGroup>
#include <QLineEdit>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/calculations.h"
#include "core/uncertainty_statement.h"
#include "ui/gauge_grid.h"
#include "ui/indicator_feed.h"
#include "ui_form1.h"

namespace sagitor {

class TForm1 : public QWidget, private Ui::TForm1 {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Gauge-reading panel.
  void BtnCalcClick(QObject* sender);
  void EditDisplChange(QObject* sender);
  void EditChordChange(QObject* sender);
  void BtnCloseClick(QObject* sender);
  // Gauge table panel.
  void BtnGaugeClick(QObject* sender);
  void BtnSaveClick(QObject* sender);
  void BtnContinueClick(QObject* sender);
  // Three-point panel.
  void Btn3pointsClick(QObject* sender);
  void BtnCalc3pointsClick(QObject* sender);
  void BtnCloseGrpClick(QObject* sender);

  // Index of the selected item of RadioMeasure: 0 External, 1 Internal.
  int RadioMeasureIndex() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyLook();
  void UseSharpPictures();
  void ConnectHandlers();
  // While a panel is shown, the controls it covers wholly are disabled: nothing reaches
  // them, neither the mouse, the keyboard nor a screen reader.
  void UpdateCoveredControls();
  // A panel closing takes the keyboard focus back to the button that opened it.
  void PanelClosing(QWidget* panel);

  QButtonGroup* radioMeasureItems_;
  // Readings from a serial indicator into EditDispl, and its menu entry.
  IndicatorFeed* indicator_;
  // Controls a shown panel covers, disabled until it closes.
  std::vector<QPointer<QWidget>> covered_;
  // The radius's uncertainty note is worked out on a thread of its own: its Monte Carlo
  // check takes from a few milliseconds to a few tenths of a second, and neither typing
  // nor an indicator's readings wait for it. The box shows the radius at once and the
  // note when it is ready, for the radius it belongs to only; while one is worked out,
  // only the latest request waits.
  struct NoteRequest {
    GaugeReading reading;
    MeasurementType type = MeasurementType::External;
    std::string displacementText;
    RegionalNumberFormat format;
    std::uint64_t generation = 0;
  };
  void RequestNote(NoteRequest request);
  void StartNote(NoteRequest request);
  void NoteReady(std::uint64_t generation, const std::string& note);
  // Drops the note of the radius shown and any still being worked out.
  void ForgetNote();

  std::uint64_t noteGeneration_ = 0;  // which radius the box shows
  bool noteRunning_ = false;
  std::optional<NoteRequest> notePending_;
  // The radius tooltip's uncertainty checks, remembered: a displacement typed again, or
  // one an indicator repeats, is not checked twice. Only the note's thread uses it.
  UncertaintyChecker uncertaintyChecker_;
  // One thread; declared after what it uses, so that it has finished before they go.
  QThreadPool notePool_;
};

}  // namespace sagitor
