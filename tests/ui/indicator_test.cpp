// Readings from a serial indicator in the window, with a pseudo-terminal playing the
// indicator: the displacement box takes each reading as if typed, the box's menu starts
// and stops reading, a lost or unusable device is told once, and nothing arrives while
// a message box is open.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/regional_format.h"
#include "instrument/indicator_reader.h"
#include "tests/instrument/pseudo_terminal.h"
#include "tests/support/files.h"
#include "ui/indicator_feed.h"
#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or `timeout` passes; true when it holds.
bool EventuallyTrue(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(5);
  }
  return true;
}

// Boxes that stay open for a while running their own event loop, as the real modal
// boxes do, and meanwhile do what the test asks (`whileOpen`), then answer OK.
class ModalPresenter : public MessagePresenter {
 public:
  ModalPresenter(std::vector<Message>& log, std::function<void()> whileOpen)
      : log_(log), whileOpen_(std::move(whileOpen)) {}
  void ShowInfo(const QString& caption, const QString& text) override {
    log_.push_back({Message::Info, caption, text});
    RunOpen();
  }
  bool ShowError(const QString& caption, const QString& text) override {
    log_.push_back({Message::Error, caption, text});
    RunOpen();
    return true;
  }

 private:
  void RunOpen() {
    if (whileOpen_) std::exchange(whileOpen_, nullptr)();
    QTest::qWait(100);
  }
  std::vector<Message>& log_;
  std::function<void()> whileOpen_;
};

class IndicatorWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    feed_ = Form().window->findChild<IndicatorFeed*>();
    ASSERT_NE(feed_, nullptr);
    Form().EditChord->setText("50");
    Form().EditBallDiam->setText("2");
  }
  void TearDown() override {
    UseDecimalSeparator(".");
    WindowTest::TearDown();
  }

  // The user's regional format: a decimal point (en_US) or a decimal comma (de_DE).
  static void UseDecimalSeparator(const std::string& separator) {
    setenv("LC_ALL", separator == "," ? "de_DE.UTF-8" : "en_US.UTF-8", 1);
    LoadRegionalNumberFormat();
  }

  // The indicator sends `lines`; waits until the feed has had the chance to read them.
  void Send(const std::string& lines) {
    pty_.Write(lines);
    QTest::qWait(50);
  }
  bool DisplacementBecomes(const QString& text) {
    return EventuallyTrue([&] { return Form().EditDispl->text() == text; });
  }

  PseudoTerminal pty_;
  IndicatorFeed* feed_ = nullptr;
};

TEST_F(IndicatorWindow, AReadingIsTypedIntoTheDisplacementBoxAndGivesItsRadius) {
  struct Case {
    const char* name;
    const char* decimalSeparator;  // the user's
    const char* line;              // as the indicator sends it
    const char* displacement;
    const char* radius;
  };
  const Case cases[] = {
      {"sign and leading zeros", ".", "+000.347\r", "0.347", "899.749868876081"},
      {"header and unit", ".", "01A+00000.347 mm\r\n", "0.347", "899.749868876081"},
      {"user's decimal comma", ",", "+000.347\r", "0,347", "899,749868876081"},
      {"negative", ".", "-6.000\r", "-6.000", "-56.0833333333333"},
  };
  for (const Case& c : cases) {
    UseDecimalSeparator(c.decimalSeparator);
    Form().EditDispl->setText("5");
    ASSERT_TRUE(feed_->Start(pty_.Path())) << c.name;
    Send(c.line);
    EXPECT_TRUE(DisplacementBecomes(c.displacement))
        << c.name << ": " << Form().EditDispl->text().toStdString();
    EXPECT_EQ(Form().EditRadius->text(), c.radius) << c.name;
    // The box shows the number from its first digit, as the program's writes do.
    EXPECT_EQ(Form().EditDispl->cursorPosition(), 0) << c.name;
    EXPECT_TRUE(messages_.empty()) << c.name;
    feed_->Stop();
  }
}

TEST_F(IndicatorWindow, AnIndicatorThatAnswersOnRequestIsAskedAgainAndAgain) {
  instrument::ReaderSettings settings;
  settings.request = "?\r";
  settings.interval = 50ms;
  feed_->SetSettings(settings);
  ASSERT_TRUE(feed_->Start(pty_.Path()));
  for (const char* answer : {"+0.347\r", "+6.000\r"}) {
    // Reads in short turns, so that the window's loop runs in between and sends.
    std::string asked;
    ASSERT_TRUE(EventuallyTrue([&] {
      asked += pty_.Read(1, 10ms);
      return asked.size() >= 2;
    }));
    EXPECT_EQ(asked.substr(0, 2), "?\r");
    pty_.Write(answer);
    EXPECT_TRUE(DisplacementBecomes(answer[1] == '0' ? "0.347" : "6.000")) << answer;
  }
  EXPECT_EQ(Form().EditRadius->text(), "54.0833333333333");
}

TEST_F(IndicatorWindow, TheBoxMenuListsDevicesAndStartsAndStopsByKeyboard) {
  // A folder standing in for /dev, with the pseudo-terminal as a USB adapter.
  QTemporaryDir dev;
  const std::filesystem::path byId =
      std::filesystem::path(dev.path().toStdString()) / "serial" / "by-id";
  std::filesystem::create_directories(byId);
  std::filesystem::create_symlink(pty_.Path(), byId / "usb-Test_Indicator-if00");
  feed_->SetDeviceFolders(dev.path().toStdString(), dev.path().toStdString() + "/sys");
  const QString entry =
      QStringLiteral("usb-Test_Indicator-if00 (%1)")
          .arg(QString::fromStdString(std::filesystem::path(pty_.Path()).filename()));
  QLineEdit* box = Form().EditDispl;
  box->setFocus();

  // Shift+F10 opens the box's menu: its standard entries, then the indicator's.
  QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_TRUE(texts.filter(QStringLiteral("Copy")).size() == 1) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.filter(QStringLiteral("Paste")).size() == 1) << texts.join('|').toStdString();
  EXPECT_EQ(texts.last(), QStringLiteral("Read from &indicator\u2026"));
  // A screen reader names the entry without its access key.
  QAccessibleInterface* menuAccessible = QAccessible::queryAccessibleInterface(menu);
  ASSERT_NE(menuAccessible, nullptr);
  QAccessibleInterface* last = menuAccessible->child(menuAccessible->childCount() - 1);
  EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("Read from indicator\u2026"));

  // Its access key opens the list of devices; Enter starts reading the first.
  QTest::keyClick(menu, Qt::Key_I);
  auto* devices = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(devices, nullptr);
  ASSERT_NE(devices, menu);
  ASSERT_EQ(devices->actions().size(), 1);
  EXPECT_EQ(devices->actions()[0]->text(), entry);
  EXPECT_FALSE(devices->actions()[0]->isChecked());
  if (devices->activeAction() == nullptr) QTest::keyClick(devices, Qt::Key_Down);
  QTest::keyClick(devices, Qt::Key_Return);
  ASSERT_TRUE(EventuallyTrue([&] { return feed_->Device().has_value(); }));
  EXPECT_EQ(*feed_->Device(), (byId / "usb-Test_Indicator-if00").string());
  Send("+1.25\r");
  EXPECT_TRUE(DisplacementBecomes("1.25"));

  // While the menu is open, readings wait.
  QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
  menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  Send("+3.5\r");
  EXPECT_EQ(box->text(), "1.25");
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_TRUE(DisplacementBecomes("3.5"));

  // The context menu key, which the desktop turns into a keyboard context menu event:
  // the device is checked, and the menu offers to stop.
  const QPoint cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, cursor, box->mapToGlobal(cursor));
  QApplication::sendEvent(box, &menuKey);
  menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QAction* stop = menu->actions().last();
  EXPECT_EQ(stop->text(), QStringLiteral("&Stop reading from ") + entry);
  QMenu* list = menu->findChild<QMenu*>(QStringLiteral("ReadFromIndicator"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->actions()[0]->isChecked());
  QTest::keyClick(menu, Qt::Key_S);
  EXPECT_TRUE(EventuallyTrue([&] { return !feed_->Device().has_value(); }));
  Send("+2.5\r");
  QTest::qWait(100);
  EXPECT_EQ(box->text(), "3.5");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(IndicatorWindow, WithoutSerialDevicesTheListSaysSo) {
  QTemporaryDir dev;
  feed_->SetDeviceFolders(dev.path().toStdString(), dev.path().toStdString());
  feed_->ShowMenu(Form().EditDispl->mapToGlobal(QPoint(2, 2)));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QMenu* list = menu->findChild<QMenu*>(QStringLiteral("ReadFromIndicator"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->actions().size(), 1);
  EXPECT_EQ(list->actions()[0]->text(), "No serial device found");
  EXPECT_FALSE(list->actions()[0]->isEnabled());
  menu->close();
}

TEST_F(IndicatorWindow, AHangUpIsToldOnceAndReadingStops) {
  ASSERT_TRUE(feed_->Start(pty_.Path()));
  Send("+0.347\r");
  ASSERT_TRUE(DisplacementBecomes("0.347"));
  pty_.HangUp();
  ASSERT_TRUE(EventuallyTrue([&] { return !messages_.empty(); }));
  QTest::qWait(200);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, Message::Info);
  EXPECT_EQ(messages_[0].text, QStringLiteral("Lost the connection to \"%1\": it hung up "
                                              "(unplugged or switched off).\n\n"
                                              "Reading from the indicator has stopped.")
                                   .arg(QString::fromStdString(pty_.Path())));
  EXPECT_FALSE(feed_->Device().has_value());
  // The window goes on: typing recalculates.
  Retype(Form().EditDispl, "6");
  EXPECT_EQ(Form().EditRadius->text(), "54.0833333333333");
}

TEST_F(IndicatorWindow, ADeviceThatCannotBeReadIsToldAndNothingIsRead) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("not-a-tty").toStdString();
  WriteBytes(file, "+1.0\r");
  instrument::IndicatorReader other(pty_.Path(), {});
  struct Case {
    const char* name;
    std::string device;
    QString message;
  };
  const Case cases[] = {
      {"missing", "/dev/sagitor-no-such-tty",
       "Cannot open \"/dev/sagitor-no-such-tty\": No such file or directory."},
      {"not a terminal", file, QStringLiteral("\"%1\" is not a serial device.").arg(file.c_str())},
      {"busy", pty_.Path(),
       QStringLiteral("\"%1\" is busy: another program is using it.").arg(pty_.Path().c_str())},
  };
  for (const Case& c : cases) {
    messages_.clear();
    EXPECT_FALSE(feed_->Start(c.device)) << c.name;
    ASSERT_EQ(messages_.size(), 1u) << c.name;
    EXPECT_EQ(messages_[0].kind, Message::Info) << c.name;
    EXPECT_EQ(messages_[0].text, c.message) << c.name;
    EXPECT_FALSE(feed_->Device().has_value()) << c.name;
  }
}

TEST_F(IndicatorWindow, NoPermissionSaysWhichGroupToJoin) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser opens any device";
  PseudoTerminal locked;
  struct stat st;
  ASSERT_EQ(::stat(locked.Path().c_str(), &st), 0);
  const QString path = QString::fromStdString(locked.Path());
  const QString group = QString::fromUtf8(::getgrgid(st.st_gid)->gr_name);
  const QString user = QString::fromUtf8(::getpwuid(::getuid())->pw_name);
  const QString denied =
      QStringLiteral("Cannot open \"%1\": Permission denied (the device belongs to group \"%2\").")
          .arg(path, group);
  struct Case {
    const char* name;
    mode_t mode;
    QString hint;
  };
  const Case cases[] = {
      {"its group may read it", 0060,
       QStringLiteral("To read it, your user must be in the group \"%1\": sudo adduser %2 %1, "
                      "then log out and in again.")
           .arg(group, user)},
      {"no group may read it", 0,
       "No group of users may read it. Serial devices usually belong to the group \"dialout\": "
       "ask the system's administrator to give it to that group, and your user to that group."},
  };
  for (const Case& c : cases) {
    messages_.clear();
    ASSERT_EQ(::chmod(locked.Path().c_str(), c.mode), 0) << c.name;
    EXPECT_FALSE(feed_->Start(locked.Path())) << c.name;
    ASSERT_EQ(messages_.size(), 1u) << c.name;
    EXPECT_EQ(messages_[0].text, denied + "\n\n" + c.hint) << c.name;
  }
}

TEST_F(IndicatorWindow, NoReadingIsAppliedWhileABoxIsOpen) {
  struct Case {
    const char* name;
    std::function<void()> openBox;
    Message::Kind kind;
  };
  const Case cases[] = {
      // A zero passes the displacement screen; the calculation refuses it.
      {"error box from a reading", [this] { Send("0.000\r"); }, Message::Error},
      {"information box from Calculate",
       [this] {
         Form().EditDispl->setText("");
         Click(Form().BtnCalc);
       },
       Message::Info},
  };
  for (const Case& c : cases) {
    messages_.clear();
    Form().EditDispl->setText("5");
    ASSERT_TRUE(feed_->Start(pty_.Path())) << c.name;
    std::optional<QString> shownWhileOpen;
    Application::Instance()->SetPresenter(std::make_unique<ModalPresenter>(messages_, [&] {
      const QString before = Form().EditDispl->text();
      pty_.Write("0.100\r");
      QTest::qWait(100);
      pty_.Write("0.200\r");
      QTest::qWait(200);
      shownWhileOpen = Form().EditDispl->text() == before ? before : QStringLiteral("changed");
    }));
    QSignalSpy typed(Form().EditDispl, &QLineEdit::textChanged);
    c.openBox();
    ASSERT_TRUE(EventuallyTrue([&] { return shownWhileOpen.has_value(); })) << c.name;
    EXPECT_NE(shownWhileOpen->toStdString(), "changed") << c.name;
    // Once the box is closed the newest reading counts, and only it.
    EXPECT_TRUE(DisplacementBecomes("0.200")) << c.name;
    QStringList texts;
    for (const QList<QVariant>& signal : typed) texts << signal[0].toString();
    EXPECT_EQ(texts.last(), "0.200") << c.name;
    EXPECT_FALSE(texts.contains("0.100")) << c.name;
    ASSERT_EQ(messages_.size(), 1u) << c.name;
    EXPECT_EQ(messages_[0].kind, c.kind) << c.name;
    feed_->Stop();
  }
}

TEST_F(IndicatorWindow, AnIndicatorRestingAtZeroRaisesOneBox) {
  ASSERT_TRUE(feed_->Start(pty_.Path()));
  Send("+0.347\r");
  ASSERT_TRUE(DisplacementBecomes("0.347"));
  for (int i = 0; i < 5; ++i) Send("+0.000\r");
  EXPECT_EQ(Form().EditDispl->text(), "0.000");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Report("Division by zero"));
  // The radius stays that of the last displacement it could be computed for, as after
  // typing a zero.
  EXPECT_EQ(Form().EditRadius->text(), "899.749868876081");
}

TEST_F(IndicatorWindow, ACoveredBoxTakesTheNewestReadingWhenUncovered) {
  ASSERT_TRUE(feed_->Start(pty_.Path()));
  Click(Form().Btn3points);
  ASSERT_FALSE(Form().EditDispl->isEnabled());
  Send("0.000\r");
  Send("+0.347\r");
  QTest::qWait(100);
  EXPECT_EQ(Form().EditDispl->text(), "5");
  EXPECT_TRUE(messages_.empty());
  Click(Form().BtnCloseGrp);
  EXPECT_TRUE(DisplacementBecomes("0.347"));
  EXPECT_EQ(Form().EditRadius->text(), "899.749868876081");
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace sagitor::testing
