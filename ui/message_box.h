// The error box: the error icon, the report's text, OK (the default) and Cancel.
// A message box of the toolkit breaks lines only between words, so a long text
// without blanks (a quoted edit-box text of 255 characters) widens it to most of the
// screen and is cut off at the right. This box keeps a sensible width and breaks such
// a text wherever it must, showing it in full and unchanged.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

namespace sagitor {

// A read-only text that wraps at word boundaries where it can and anywhere where it
// must. Line breaks in the text (CR LF, LF or CR) start new lines.
class WrappedText : public QWidget {
 public:
  WrappedText(const QString& text, int maxWidth, QWidget* parent = nullptr);

  const QString& Text() const { return text_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the text out at `width`, draws it when a painter is given, and returns its height.
  qreal Layout(qreal width, QPainter* painter) const;

  QString text_;
  QStringList paragraphs_;
  int maxWidth_;
};

class ErrorBox : public QDialog {
 public:
  ErrorBox(const QString& caption, const QString& text, QWidget* parent = nullptr);

  const QString& Text() const;

 protected:
  // Ctrl+C copies the caption and text, as the toolkit's message boxes do.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  WrappedText* text_;
};

}  // namespace sagitor
