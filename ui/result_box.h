// A read-only box that shows a computed number. It always holds the whole text (copy,
// select-all and screen readers get all of it), and a text that fits is drawn as any
// box draws it. A number too long for the box is drawn so that it cannot be read as
// another number: the exponent and the first significant digit stay, fraction digits
// give way to "…" from the right, and where the digits that stay do not fit, a smaller
// font holds them. The whole text is then the box's tooltip.
#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

namespace sagitor {

class ResultBox : public QLineEdit {
 public:
  explicit ResultBox(QWidget* parent = nullptr);

  // A line the tooltip carries below the number (empty for none). A screen reader hears
  // it after the box's own description.
  void SetNote(const QString& note);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // True when the whole text fits the box.
  bool TextFits() const;
  // The rectangle a line edit lays its text line out in.
  QRect LineRect(const QFont& font, const QString& text) const;
  int LineWidth() const;
  void UpdateToolTip();

  QString note_;
  // The description the box had before its first note.
  std::optional<QString> description_;
};

}  // namespace sagitor
