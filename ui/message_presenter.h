// How the program's two message boxes reach the user. The window code asks the
// application; the application asks its presenter. Tests put in a presenter that
// records the texts and answers at once, so no modal loop blocks them.
#pragma once

#include <QString>

namespace sagitor {

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // A modal box with the text and one OK button, no icon.
  virtual void ShowInfo(const QString& caption, const QString& text) = 0;
  // A modal box with the error icon, OK (default) and Cancel. True for OK; false for
  // Cancel, Escape or the box's close button.
  virtual bool ShowError(const QString& caption, const QString& text) = 0;
};

// The real boxes: the toolkit's message box for information, ErrorBox for errors.
class MessageBoxPresenter : public MessagePresenter {
 public:
  void ShowInfo(const QString& caption, const QString& text) override;
  bool ShowError(const QString& caption, const QString& text) override;
};

}  // namespace sagitor
