// Readings from a digital indicator on a serial device into the displacement box. The
// reader's descriptor is watched on the event loop (no thread, no polling); each
// reading replaces the box's text in the user's regional format, as if typed, so the
// box's own change handler recalculates the radius. A request timer runs only for an
// indicator that answers on request.
//
// While a message box is open (the boxes are modal, but their own event loop would
// still deliver the device), while the box's menu is open, and while a panel covers
// the box, nothing is applied: the device's lines wait in the kernel, and afterwards
// only the newest reading counts. A reading equal to the box's text changes nothing,
// so an indicator resting on one value (such as zero, which the calculation refuses
// with an error box) raises at most one box.
//
// A lost device (unplugged, switched off) or one that cannot be opened is told once
// in the information box, naming the device; reading stops and the window goes on.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "instrument/serial_settings.h"

class QLineEdit;
class QSocketNotifier;

namespace sagitor {

namespace instrument {
class IndicatorReader;
}

class IndicatorFeed : public QObject {
  Q_OBJECT

 public:
  // Feeds `box` (the displacement box) and adds "Read from indicator…" to its context
  // menu. `box` outlives the feed (it is the feed's parent or a sibling of it).
  explicit IndicatorFeed(QLineEdit* box, QObject* parent = nullptr);
  ~IndicatorFeed() override;

  // How to talk to every indicator started from now on.
  void SetSettings(const instrument::ReaderSettings& settings) { settings_ = settings; }
  const instrument::ReaderSettings& Settings() const { return settings_; }

  // Where the menu looks for serial devices (the system's /dev and /sys/class/tty).
  void SetDeviceFolders(std::filesystem::path dev, std::filesystem::path sysClassTty);

  // Starts reading `device`, after stopping any reading under way. A device that cannot
  // be opened is told in the information box; false then.
  bool Start(const std::string& device);
  void Stop();
  // The device being read, or nothing.
  std::optional<std::string> Device() const;

  // The box's context menu: the standard entries, then the indicator's.
  void ShowMenu(QPoint globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether readings may reach the box now; the notifier and the request timer follow it.
  bool Paused() const;
  void UpdateWatching();
  void DeviceReadable();
  void RequestDue();
  void ScheduleRequest();
  void Apply(const QString& text);
  // Stops and tells the user why, once.
  void Failed(const std::exception& e);

  QLineEdit* box_;
  instrument::ReaderSettings settings_;
  std::filesystem::path dev_ = "/dev";
  std::filesystem::path sysClassTty_ = "/sys/class/tty";
  std::unique_ptr<instrument::IndicatorReader> reader_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer requestTimer_;
  bool menuOpen_ = false;
  // The newest reading not yet applied because the box was covered.
  std::optional<QString> held_;
};

}  // namespace sagitor
