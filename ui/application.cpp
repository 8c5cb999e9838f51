#include "ui/application.h"

#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/calculations.h"
#include "core/errors.h"
#include "core/float_env.h"
#include "core/regional_format.h"
#include "ui/message_box.h"

namespace sagitor {

namespace {

Application* theApplication = nullptr;

// Runs before QApplication's constructor: arithmetic and separators are in place
// before any window exists.
int& PrepareRunTime(int& argc) {
  InitFloatEnvironment();
  // A write past the user's file size limit fails with an error the save reports
  // ("Stream write error") instead of ending the program with the unsaved table.
  std::signal(SIGXFSZ, SIG_IGN);
  LoadRegionalNumberFormat();
  return argc;
}

}  // namespace

void MessageBoxPresenter::ShowInfo(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
  box.exec();
}

bool MessageBoxPresenter::ShowError(const QString& caption, const QString& text) {
  // Escape and the close box reject, as Cancel does.
  ErrorBox box(caption, text);
  return box.exec() == QDialog::Accepted;
}

Application::Application(int& argc, char** argv)
    : QApplication(PrepareRunTime(argc), argv),
      presenter_(std::make_unique<MessageBoxPresenter>()) {
  theApplication = this;
  // Lets the desktop match the running program to its menu entry; the title stays
  // unset, so boxes are captioned with the executable's name.
  setDesktopFileName(QStringLiteral("com.example.ferrolund.sagitor"));
  // The layout's sizes were made for a narrow sans-serif face of 13 pixels; Liberation
  // Sans has those metrics. Set before any window exists, so no other face is loaded
  // for nothing.
  QFont windowFont = font();
  windowFont.setFamilies({QStringLiteral("Liberation Sans"), windowFont.family()});
  windowFont.setPixelSize(13);
  setFont(windowFont);
  // The window icon's sizes; the larger ones are the desktop's, from the icon theme.
  QIcon icon;
  for (int size : {16, 32, 48, 64})
    icon.addFile(QStringLiteral(":/icons/sagitor-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
}

Application::~Application() { theApplication = nullptr; }

Application* Application::Instance() { return theApplication; }

QString Application::Title() { return QCoreApplication::applicationName(); }

void Application::SetPresenter(std::unique_ptr<MessagePresenter> presenter) {
  presenter_ = std::move(presenter);
}

class Application::OpenBox {
 public:
  explicit OpenBox(Application& app) : app_(app) {
    if (app_.openBoxes_++ == 0) emit app_.MessageBoxOpenChanged(true);
  }
  ~OpenBox() {
    if (--app_.openBoxes_ == 0) emit app_.MessageBoxOpenChanged(false);
  }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;

 private:
  Application& app_;
};

void Application::ShowInfoMessage(const QString& text) {
  const OpenBox open(*this);
  presenter_->ShowInfo(Title(), text);
}

QString Application::ErrorReportText(const QString& message) {
  const QString first = QString::fromStdString(ErrorSentence(message.toStdString()));
  const QString lineBreak = QStringLiteral("\r\n");
  return first + lineBreak + lineBreak +
         QStringLiteral("Press OK to ignore and risk data corruption.") + lineBreak +
         QStringLiteral("Press Cancel to kill the program.");
}

void Application::HandleException(const std::exception& e) {
  {
    const OpenBox open(*this);
    if (presenter_->ShowError(Title(), ErrorReportText(QString::fromUtf8(e.what())))) return;
  }
  // Cancel: the program ends at once, running no other handler and saving nothing.
  std::fflush(nullptr);
  std::_Exit(0);
}

bool Application::event(QEvent* e) {
  if (e->type() == QEvent::LocaleChange) LoadRegionalNumberFormat();
  return QApplication::event(e);
}

void ShowInfoMessage(const QString& text) { Application::Instance()->ShowInfoMessage(text); }

void HandleException(const std::exception& e) { Application::Instance()->HandleException(e); }

}  // namespace sagitor
