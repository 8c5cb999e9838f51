#include "ui/colours.h"

#include <QColor>
#include <QPalette>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ui/gauge_grid.h"

namespace sagitor {

namespace {

enum class Paint {
  Face,       // background of the window, panels and labels that fill it
  Ink,        // text of labels, boxes and buttons
  Field,      // inside of edit boxes and grid cells
  Titles,     // the grid's column titles
  TitleInk,   // their text
  GridLines,  // lines between titles
};

struct Colouring {
  Paint paint;
  QColor colour;
  std::initializer_list<const char*> controls;
};

const QColor kSilver(192, 192, 192), kBlack(0, 0, 0), kWhite(255, 255, 255), kRed(255, 0, 0),
    kBlue(0, 0, 255), kNavy(0, 0, 128), kYellow(255, 255, 0), kLightYellow(255, 255, 193),
    kLightGreen(215, 255, 215), kGridGrey(160, 160, 160);

const Colouring kColours[] = {
    {Paint::Face,
     kSilver,
     {"TForm1", "Panel1", "Label1", "Label2", "Label3", "GroupTable", "Group3points"}},
    {Paint::Ink, kBlack, {"TForm1"}},
    {Paint::Ink, kRed, {"Label1", "Label2"}},
    {Paint::Ink, kBlue, {"Label3"}},
    {Paint::Ink,
     kNavy,
     {"Label4", "Label5", "Label6", "Label7", "LabelRadius", "EditRadius", "BtnCalc", "Btn3points",
      "LabelR", "EditR"}},
    {Paint::Field,
     kLightYellow,
     {"EditDispl", "EditChord", "EditBallDiam", "EditX1", "EditY1", "EditX2", "EditY2", "EditX3",
      "EditY3"}},
    {Paint::Field, kLightGreen, {"EditRadius", "EditX0", "EditY0", "EditR"}},
    {Paint::Field, kWhite, {"ListGauge"}},
    {Paint::Titles, kYellow, {"ListGauge"}},
    {Paint::TitleInk, kBlack, {"ListGauge"}},
    {Paint::GridLines, kGridGrey, {"ListGauge"}},
};

// The palette roles each paint sets, in every colour group.
std::vector<QPalette::ColorRole> Roles(Paint paint) {
  switch (paint) {
    case Paint::Face:
      return {QPalette::Window, QPalette::Button};
    case Paint::Ink:
      return {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
    case Paint::Field:
      return {QPalette::Base};
    default:
      return {};
  }
}

}  // namespace

void ApplyColours(QWidget& form) {
  // Each control gets one palette holding only its own colours; the rest it inherits.
  // The window's comes first: its controls then take it over once, not once more for
  // each of their own.
  std::vector<std::pair<QWidget*, QPalette>> palettes;
  QColor titles, titleInk, gridLines;
  for (const Colouring& c : kColours)
    for (const char* name : c.controls) {
      QWidget* w = form.objectName() == QLatin1String(name)
                       ? &form
                       : form.findChild<QWidget*>(QLatin1String(name));
      if (w == nullptr) continue;
      auto at = std::find_if(palettes.begin(), palettes.end(),
                             [w](const auto& p) { return p.first == w; });
      if (at == palettes.end()) at = palettes.insert(palettes.end(), {w, QPalette()});
      for (QPalette::ColorRole role : Roles(c.paint)) at->second.setColor(role, c.colour);
      if (c.paint == Paint::Titles) titles = c.colour;
      if (c.paint == Paint::TitleInk) titleInk = c.colour;
      if (c.paint == Paint::GridLines) gridLines = c.colour;
    }
  for (auto& [w, palette] : palettes) w->setPalette(palette);
  if (auto* grid = form.findChild<GaugeGrid*>(QStringLiteral("ListGauge")))
    grid->SetTitleColours(titles, titleInk, gridLines);
}

}  // namespace sagitor
