#include "ui/indicator_feed.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <system_error>
#include <utility>
#include <vector>

#include "core/calculations.h"
#include "core/regional_format.h"
#include "instrument/indicator_reader.h"
#include "instrument/instrument_error.h"
#include "instrument/reading_line.h"
#include "instrument/serial_devices.h"
#include "ui/application.h"
#include "ui/utf8.h"

namespace sagitor {

namespace {

namespace fs = std::filesystem;
using instrument::EInstrumentError;
using instrument::InstrumentFault;

// A device as the menu names it: a USB adapter by its stable name and the kernel's,
// anything else by its path.
QString DisplayName(const std::string& path, const std::string& kernelName = {}) {
  const fs::path p(path);
  if (p.parent_path().filename() == "by-id" && p.parent_path().parent_path().filename() == "serial")
    return kernelName.empty() ? FromUtf8(p.filename().string())
                              : QStringLiteral("%1 (%2)").arg(FromUtf8(p.filename().string()),
                                                              FromUtf8(kernelName));
  return FromUtf8(path);
}

// A name in a menu entry shows its '&' instead of taking it as the entry's access key.
QString MenuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

bool SameDevice(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || fs::equivalent(a, b, ec);
}

// What to do when this user may not open `device`. Serial devices belong to a group
// whose members may read them ("dialout" on Debian and its kin): join it. A device no
// group may read, or one of the superuser's group, is for the administrator to give to
// such a group; joining "root" is never the advice.
QString PermissionHint(const std::string& device) {
  if (::access(device.c_str(), R_OK | W_OK) == 0 || errno != EACCES) return {};
  struct stat st;
  const group* g = ::stat(device.c_str(), &st) == 0 ? ::getgrgid(st.st_gid) : nullptr;
  const passwd* user = ::getpwuid(::getuid());
  const QString userName = user != nullptr ? FromUtf8(user->pw_name) : QStringLiteral("$USER");
  const bool groupMayRead = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (g != nullptr && groupMayRead && st.st_gid != 0)
    return QStringLiteral(
               "To read it, your user must be in the group \"%1\": sudo adduser %2 %1, then "
               "log out and in again.")
        .arg(FromUtf8(g->gr_name), userName);
  return QStringLiteral(
      "No group of users may read it. Serial devices usually belong to the group "
      "\"dialout\": ask the system's administrator to give it to that group, and your user "
      "to that group.");
}

QString Sentence(const std::exception& e) { return FromUtf8(ErrorSentence(e.what())); }

}  // namespace

IndicatorFeed::IndicatorFeed(QLineEdit* box, QObject* parent) : QObject(parent), box_(box) {
  setObjectName(QStringLiteral("IndicatorFeed"));
  box_->installEventFilter(this);
  requestTimer_.setSingleShot(true);
  requestTimer_.setTimerType(Qt::PreciseTimer);
  connect(&requestTimer_, &QTimer::timeout, this, &IndicatorFeed::RequestDue);
  if (Application* app = Application::Instance())
    connect(app, &Application::MessageBoxOpenChanged, this, &IndicatorFeed::UpdateWatching);
}

IndicatorFeed::~IndicatorFeed() { Stop(); }

void IndicatorFeed::SetDeviceFolders(fs::path dev, fs::path sysClassTty) {
  dev_ = std::move(dev);
  sysClassTty_ = std::move(sysClassTty);
}

std::optional<std::string> IndicatorFeed::Device() const {
  if (!reader_) return std::nullopt;
  return reader_->Device();
}

bool IndicatorFeed::Start(const std::string& device) {
  Stop();
  try {
    reader_ = std::make_unique<instrument::IndicatorReader>(device, settings_);
  } catch (const EInstrumentError& e) {
    QString text = Sentence(e);
    if (e.Fault() == InstrumentFault::CannotOpen)
      if (const QString hint = PermissionHint(device); !hint.isEmpty())
        text += QStringLiteral("\n\n") + hint;
    ShowInfoMessage(text);
    return false;
  }
  notifier_ = new QSocketNotifier(reader_->Descriptor(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &IndicatorFeed::DeviceReadable);
  UpdateWatching();
  return true;
}

void IndicatorFeed::Stop() {
  requestTimer_.stop();
  if (notifier_ != nullptr) {
    // Stopping may come from the notifier's own signal: it goes once that is over.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  reader_.reset();
  held_.reset();
}

bool IndicatorFeed::Paused() const {
  const Application* app = Application::Instance();
  return menuOpen_ || (app != nullptr && app->MessageBoxOpen());
}

void IndicatorFeed::UpdateWatching() {
  if (!reader_) return;
  const bool watch = !Paused();
  notifier_->setEnabled(watch);
  if (!watch)
    requestTimer_.stop();
  else if (!requestTimer_.isActive())
    ScheduleRequest();
}

void IndicatorFeed::ScheduleRequest() {
  const auto due = reader_->NextRequestDue();
  if (!due) return;
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
  requestTimer_.start(static_cast<int>(std::clamp<long long>(wait.count(), 0, INT_MAX)));
}

void IndicatorFeed::RequestDue() {
  if (!reader_ || Paused()) return;
  try {
    reader_->SendDueRequest();
  } catch (const std::exception& e) {
    Failed(e);
    return;
  }
  ScheduleRequest();
}

void IndicatorFeed::DeviceReadable() {
  if (!reader_ || Paused()) return;
  std::vector<instrument::Reading> readings;
  try {
    readings = reader_->ReadAvailable();
  } catch (const std::exception& e) {
    Failed(e);
    return;
  }
  // Older readings of the same batch would be replaced before anyone could see them.
  if (!readings.empty())
    Apply(FromUtf8(instrument::InRegionalFormat(readings.back().number,
                                                CurrentNumberFormat().decimalSeparator)));
}

void IndicatorFeed::Apply(const QString& text) {
  // A covered box is disabled: nothing calculates behind the panel; the newest
  // reading waits until the box is back.
  if (!box_->isEnabled()) {
    held_ = text;
    return;
  }
  held_.reset();
  if (box_->text() == text) return;
  box_->setText(text);
  box_->setCursorPosition(0);
}

void IndicatorFeed::Failed(const std::exception& e) {
  Stop();
  ShowInfoMessage(Sentence(e) + QStringLiteral("\n\nReading from the indicator has stopped."));
}

void IndicatorFeed::ShowMenu(QPoint globalPos) {
  QMenu* menu = box_->createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSeparator();
  QMenu* devices = menu->addMenu(QStringLiteral("Read from &indicator\u2026"));
  devices->setObjectName(QStringLiteral("ReadFromIndicator"));

  const std::optional<std::string> current = Device();
  std::vector<std::pair<std::string, QString>> entries;  // path, menu text
  std::optional<QString> currentName;
  for (const instrument::SerialDevice& d : instrument::ListSerialDevices(dev_, sysClassTty_)) {
    entries.emplace_back(d.path, DisplayName(d.path, d.kernelName));
    if (current && !currentName && SameDevice(*current, d.path))
      currentName = entries.back().second;
  }
  // A device named on the command line may be none the system lists (a pseudo-terminal).
  if (current && !currentName) {
    currentName = DisplayName(*current);
    entries.insert(entries.begin(), {*current, *currentName});
  }
  if (entries.empty())
    devices->addAction(QStringLiteral("No serial device found"))->setEnabled(false);
  for (const auto& [path, text] : entries) {
    QAction* entry = devices->addAction(MenuText(text));
    entry->setCheckable(true);
    const bool reading = current && SameDevice(*current, path);
    entry->setChecked(reading);
    connect(entry, &QAction::triggered, this, Guarded([this, path = path, reading] {
              if (reading)
                Stop();
              else
                Start(path);
            }));
  }
  if (current) {
    QAction* stop = menu->addAction(QStringLiteral("&Stop reading from ") + MenuText(*currentName));
    connect(stop, &QAction::triggered, this, [this] { Stop(); });
  }

  menuOpen_ = true;
  UpdateWatching();
  connect(menu, &QMenu::aboutToHide, this, [this] {
    menuOpen_ = false;
    UpdateWatching();
  });
  menu->popup(globalPos);
}

bool IndicatorFeed::eventFilter(QObject* watched, QEvent* event) {
  if (watched != box_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ContextMenu:
      ShowMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    case QEvent::KeyPress: {
      // Shift+F10 opens the menu as the context menu key does.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
        ShowMenu(
            box_->mapToGlobal(box_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()));
        return true;
      }
      break;
    }
    case QEvent::EnabledChange:
      // Applied once the panel that covered the box is gone, not in the middle of its
      // closing.
      if (box_->isEnabled() && held_)
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (held_ && box_->isEnabled()) Apply(*std::exchange(held_, std::nullopt));
            },
            Qt::QueuedConnection);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace sagitor
