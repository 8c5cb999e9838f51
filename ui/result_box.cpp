#include "ui/result_box.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace sagitor {

namespace {

// A line edit keeps this many pixels between its contents rectangle and its text line.
constexpr int kHorizontalMargin = 2;
constexpr QChar kEllipsis(0x2026);

// The pixels a line edit needs for `text` in `font`: its advance, rounded, plus one for
// the cursor.
int WidthUsed(const QString& text, const QFont& font) {
  return static_cast<int>(std::lround(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A number text as the program writes it: a sign, integer digits, a decimal separator
// with fraction digits, an exponent. Empty parts are absent.
struct NumberParts {
  QString integer;    // sign and integer digits
  QString separator;  // the decimal separator, whatever its characters
  QString fraction;   // fraction digits
  QString exponent;   // "E", its sign and digits
};

bool SplitNumber(const QString& text, NumberParts& parts) {
  qsizetype end = text.indexOf(QLatin1Char('E'));
  if (end < 0) end = text.size();
  parts.exponent = text.mid(end);
  for (qsizetype i = 1; i < parts.exponent.size(); ++i)
    if (!IsDigit(parts.exponent[i]) && !(i == 1 && (parts.exponent[i] == QLatin1Char('-') ||
                                                    parts.exponent[i] == QLatin1Char('+'))))
      return false;
  qsizetype i = 0;
  if (i < end && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
  const qsizetype digitsFrom = i;
  while (i < end && IsDigit(text[i])) ++i;
  if (i == digitsFrom) return false;
  parts.integer = text.left(i);
  qsizetype fractionFrom = i;
  while (fractionFrom < end && !IsDigit(text[fractionFrom])) ++fractionFrom;
  parts.separator = text.mid(i, fractionFrom - i);
  parts.fraction = text.mid(fractionFrom, end - fractionFrom);
  for (QChar c : parts.fraction)
    if (!IsDigit(c)) return false;
  return parts.separator.isEmpty() == parts.fraction.isEmpty();
}

// The number with only the first `kept` fraction digits and "…" in place of the rest.
QString Elided(const NumberParts& p, qsizetype kept) {
  return p.integer + p.separator + p.fraction.left(kept) + kEllipsis + p.exponent;
}

// How many fraction digits always stay: none after non-zero integer digits, and
// otherwise the leading zeros and the first significant digit, since "0.000…" could be
// any of 0.0001 to 0.0009 and smaller.
qsizetype DigitsKept(const NumberParts& p) {
  for (QChar c : p.integer)
    if (IsDigit(c) && c != QLatin1Char('0')) return 0;
  qsizetype zeros = 0;
  while (zeros < p.fraction.size() && p.fraction[zeros] == QLatin1Char('0')) ++zeros;
  return std::min(zeros + 1, p.fraction.size());
}

// What a box whose text line is `lineWidth` pixels wide draws for `text` in `font`: the
// text itself when it fits, else its shortened form and the font to draw it in.
struct ShownNumber {
  QString text;
  QFont font;
};

ShownNumber ShortenNumber(const QString& text, const QFont& font, int lineWidth) {
  if (WidthUsed(text, font) <= lineWidth) return {text, font};
  NumberParts parts;
  if (!SplitNumber(text, parts)) {
    // Not a number: cut at the right, and say so.
    const QFontMetrics metrics(font);
    return {metrics.elidedText(text, Qt::ElideRight, lineWidth - 1), font};
  }
  // Integer digits, the first significant digit and the exponent are never dropped; the
  // font shrinks until they fit, with the mark that fraction digits were left out.
  const qsizetype leastKept = DigitsKept(parts);
  const bool whole = leastKept == parts.fraction.size();
  const QString least = whole ? text : Elided(parts, leastKept);
  QFont shown = font;
  if (shown.pixelSize() <= 0) shown.setPixelSize(QFontInfo(font).pixelSize());
  while (WidthUsed(least, shown) > lineWidth && shown.pixelSize() > 1)
    shown.setPixelSize(shown.pixelSize() - 1);
  if (whole || WidthUsed(text, shown) <= lineWidth) return {text, shown};
  // As many fraction digits as fit.
  qsizetype kept = parts.fraction.size() - 1;
  while (kept > leastKept && WidthUsed(Elided(parts, kept), shown) > lineWidth) --kept;
  return {Elided(parts, kept), shown};
}

}  // namespace

ResultBox::ResultBox(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { UpdateToolTip(); });
}

void ResultBox::SetNote(const QString& note) {
  if (!description_) description_ = accessibleDescription();
  note_ = note;
  QStringList heard;
  if (!description_->isEmpty()) heard << *description_;
  if (!note_.isEmpty()) heard << note_;
  setAccessibleDescription(heard.join(QStringLiteral(". ")));
  UpdateToolTip();
}

QRect ResultBox::LineRect(const QFont& font, const QString& text) const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  r = r.marginsRemoved(textMargins());
  const QFontMetrics metrics(font);
  const int height = std::max(metrics.boundingRect(text).height(), metrics.height());
  // Centred vertically, as a line edit places its line.
  return {r.x() + kHorizontalMargin, r.y() + (r.height() - height + 1) / 2,
          r.width() - 2 * kHorizontalMargin, height};
}

int ResultBox::LineWidth() const { return LineRect(font(), text()).width(); }

bool ResultBox::TextFits() const { return WidthUsed(text(), font()) <= LineWidth(); }

void ResultBox::UpdateToolTip() {
  QStringList lines;
  if (!TextFits()) lines << text();
  if (!note_.isEmpty()) lines << note_;
  setToolTip(lines.join(QLatin1Char('\n')));
}

void ResultBox::paintEvent(QPaintEvent* event) {
  // A text that fits, or a part of a long one the user is selecting, is drawn as usual.
  // A part selection kept while another window is active (to paste into) leaves the box
  // showing its first digit, not the tail the selection scrolled to.
  const bool whollySelected = hasSelectedText() && selectedText() == text();
  const bool partSelected = hasSelectedText() && !whollySelected;
  if (TextFits() || (partSelected && isActiveWindow())) {
    QLineEdit::paintEvent(event);
    return;
  }
  const ShownNumber shown = ShortenNumber(text(), font(), LineWidth());
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  const QRect line = LineRect(shown.font, shown.text);
  painter.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this));
  painter.setFont(shown.font);
  const QFontMetricsF metrics(shown.font);
  QColor ink = palette().color(QPalette::Text);
  if (whollySelected) {
    painter.fillRect(
        QRectF(line.x(), line.y(), metrics.horizontalAdvance(shown.text), line.height()),
        palette().color(QPalette::Highlight));
    ink = palette().color(QPalette::HighlightedText);
  }
  painter.setPen(ink);
  painter.drawText(QPointF(line.x(), line.y() + metrics.ascent()), shown.text);
}

void ResultBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // A number is one thing: a double click takes all of it, not the digits between two
  // separators.
  QLineEdit::mouseDoubleClickEvent(event);
  selectAll();
}

void ResultBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The next look at the box starts at the first digit again.
  if (!hasSelectedText()) setCursorPosition(0);
}

void ResultBox::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  UpdateToolTip();
}

void ResultBox::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) UpdateToolTip();
  if (event->type() == QEvent::ActivationChange) update();
}

}  // namespace sagitor
