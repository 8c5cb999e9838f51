// A message presenter for the window tests: records every box the program would show
// and answers at once (OK), so no modal loop blocks a test.
#pragma once

#include <QString>
#include <ostream>
#include <vector>

#include "ui/message_presenter.h"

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

}  // namespace sagitor::testing
