// Shared pieces of the window tests: a presenter that records the message boxes and
// answers at once, and a fixture with a fresh main window in its own working directory.
#pragma once

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/application.h"
#include "ui/form1.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace sagitor::testing {

struct Message {
  enum Kind { Info, Error } kind;
  QString caption;
  QString text;
};

class RecordingPresenter : public MessagePresenter {
 public:
  explicit RecordingPresenter(std::vector<Message>& log) : log_(log) {}
  void ShowInfo(const QString& caption, const QString& text) override {
    log_.push_back({Message::Info, caption, text});
  }
  bool ShowError(const QString& caption, const QString& text) override {
    log_.push_back({Message::Error, caption, text});
    return true;  // OK: go on
  }

 private:
  std::vector<Message>& log_;
};

// The error report's text for a message.
inline QString Report(const QString& message) { return Application::ErrorReportText(message); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    Application::Instance()->SetPresenter(std::make_unique<RecordingPresenter>(messages_));
    form_ = std::make_unique<TForm1>();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    form_.reset();
    QDir::setCurrent(previousDir_);
  }

  // Replaces a box's text the way a user does: select all, then type.
  static void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
  }
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

  TForm1& Form() { return *form_; }
  std::vector<Message> messages_;

 private:
  QTemporaryDir dir_;
  QString previousDir_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace sagitor::testing
