// The fixture of the window tests: a fresh main window in its own working directory,
// with a presenter that records the message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "tests/support/form1_controls.h"
#include "tests/support/recording_presenter.h"
#include "ui/application.h"
#include "ui/main_window.h"

namespace sagitor::testing {

// The error report's text for a message.
inline QString Report(const QString& message) { return Application::ErrorReportText(message); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    Application::Instance()->SetPresenter(std::make_unique<RecordingPresenter>(messages_));
    window_ = CreateForm1();
    form_ = std::make_unique<Form1Controls>(*window_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    form_.reset();
    window_.reset();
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

  Form1Controls& Form() { return *form_; }
  std::vector<Message> messages_;

 private:
  QTemporaryDir dir_;
  QString previousDir_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Form1Controls> form_;
};

}  // namespace sagitor::testing
