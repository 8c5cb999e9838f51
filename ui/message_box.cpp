/*
 * Builds the error box and the text widget inside it. WrappedText splits its text into paragraphs
 * at CR LF, LF or CR, and one routine, Layout, both measures the text for sizeHint and
 * heightForWidth and draws it in paintEvent, so the measured height matches the lines drawn.
 * ErrorBox puts the error icon, a WrappedText capped at about sixty average characters, and OK and
 * Cancel into a fixed-size grid. Ctrl+C copies the title and the text. The first WrappedText made
 * installs an accessibility factory that presents every WrappedText as static text.
 */
#include "ui/message_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace sagitor {

namespace {

// Screen readers meet the text as a static text named by all of it, as they meet a
// label, not as an unnamed filler.
QAccessibleInterface* WrappedTextAccessible(const QString&, QObject* object) {
  // Returns null for any other object, so the toolkit's other factories answer for it.
  auto* text = dynamic_cast<WrappedText*>(object);
  return text != nullptr ? new QAccessibleWidget(text, QAccessible::StaticText, text->Text())
                         : nullptr;
}

}  // namespace

WrappedText::WrappedText(const QString& text, int maxWidth, QWidget* parent)
    : QWidget(parent),
      text_(text),
      paragraphs_(text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))),
      maxWidth_(maxWidth) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // A function-local static is initialised once, so the factory is installed a single time however
  // many texts are built.
  static const bool accessible = (QAccessible::installFactory(WrappedTextAccessible), true);
  (void)accessible;
}

QSize WrappedText::sizeHint() const {
  const QFontMetrics metrics(font());
  int natural = 0;
  for (const QString& p : paragraphs_) natural = std::max(natural, metrics.horizontalAdvance(p));
  // One pixel past the widest paragraph, capped at maxWidth_: paragraphs of 120 and 300 pixels
  // under a 420 cap give 301, while a 900-pixel paragraph gives 420 and wraps.
  const int width = std::min(natural + 1, maxWidth_);
  return {width, heightForWidth(width)};
}

int WrappedText::heightForWidth(int width) const {
  // Rounded up so a fractional last line is not clipped.
  return static_cast<int>(std::ceil(Layout(width, nullptr)));
}

void WrappedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  Layout(width(), &painter);
}

qreal WrappedText::Layout(qreal width, QPainter* painter) const {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  qreal y = 0;
  for (const QString& paragraph : paragraphs_) {
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // The running y stacks lines across paragraphs, so each paragraph starts below the last line
      // of the one before.
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    // Line positions already hold the absolute y, so every layout is drawn at the origin.
    if (painter != nullptr) layout.draw(painter, QPointF(0, 0));
  }
  return y;
}

ErrorBox::ErrorBox(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(caption);
  // What a screen reader says when the box opens, after its title.
  setAccessibleDescription(text);
  auto* grid = new QGridLayout(this);
  // A fixed-size constraint makes the dialog take the layout's hint, including the height the
  // wrapped text needs at its width.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  auto* icon = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()
                      ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                      .pixmap(iconSize, iconSize));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // About sixty average characters: wide enough for the report's instructions.
  text_ = new WrappedText(text, fontMetrics().averageCharWidth() * 60, this);
  text_->setObjectName(QStringLiteral("ErrorText"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(icon, 0, 0, Qt::AlignTop);
  grid->addWidget(text_, 0, 1);
  grid->addWidget(buttons, 1, 0, 1, 2);
  grid->setHorizontalSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
  buttons->button(QDialogButtonBox::Ok)->setFocus();
}

const QString& ErrorBox::Text() const { return text_->Text(); }

void ErrorBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    // The caption, a blank line, then the text.
    QGuiApplication::clipboard()->setText(windowTitle() + QStringLiteral("\n\n") + Text());
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace sagitor
