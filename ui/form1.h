// The main window: the gauge-reading panel, the three-point panel, the gauge table
// panel and the credits decorations. Controls come from form1.ui; this class adds
// what the layout cannot hold (pixel fonts, the frame, measured placement) and the
// event handlers.
#pragma once

#include <QButtonGroup>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/gauge_grid.h"
#include "ui_form1.h"

namespace sagitor {

class TForm1 : public QWidget, private Ui::TForm1 {
 public:
  explicit TForm1(QWidget* parent = nullptr);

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
  void ConnectHandlers();
  // While a panel is shown, the controls it covers take no keyboard focus either.
  void UpdateCoveredControls();

  QButtonGroup* radioMeasureItems_;
  // Controls a shown panel covers, with the focus policy each gets back.
  std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> covered_;
};

}  // namespace sagitor
