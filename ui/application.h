// The application object: start-up order, the information message, the error report
// for exceptions that leave an event handler, and the reload of the regional number
// format when the desktop announces a change of its settings.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <memory>

#include "ui/message_presenter.h"

namespace sagitor {

class Application : public QApplication {
  Q_OBJECT

 public:
  // Sets up the floating-point environment and the regional number format before the
  // windowing layer starts, then takes the application icon.
  Application(int& argc, char** argv);
  ~Application() override;

  static Application* Instance();

  // The title message boxes carry: the executable's name without folder and extension
  // (the program never sets a title of its own).
  static QString Title();

  void SetPresenter(std::unique_ptr<MessagePresenter> presenter);

  void ShowInfoMessage(const QString& text);

  // True while the information box or the error report is open.
  bool MessageBoxOpen() const { return openBoxes_ > 0; }

  // Shows the error report; OK goes on, anything else ends the program at once with
  // exit code 0.
  void HandleException(const std::exception& e);

  // The report's text for a message: the message with a full stop unless it is empty
  // or already ends in one, an empty line, then the two instructions.
  static QString ErrorReportText(const QString& message);

 signals:
  // A box opens (true) or the last open one closes (false). A modal box runs an event
  // loop of its own, so whatever reaches the window by itself (a device's readings) has
  // to wait for this.
  void MessageBoxOpenChanged(bool open);

 protected:
  bool event(QEvent* e) override;

 private:
  // Counts a box open for as long as it lives.
  class OpenBox;

  std::unique_ptr<MessagePresenter> presenter_;
  int openBoxes_ = 0;
};

// Shorthands for the window code.
void ShowInfoMessage(const QString& text);
void HandleException(const std::exception& e);

// Wraps an event handler so that no exception ever travels through Qt: whatever leaves
// the handler goes to the error report.
template <class Handler>
auto Guarded(Handler handler) {
  return [handler](auto&&...) {
    try {
      handler();
    } catch (const std::exception& e) {
      HandleException(e);
    }
  };
}

}  // namespace sagitor
