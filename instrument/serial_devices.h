// The serial devices present, for a menu to pick an indicator from: USB adapters by
// their stable names under /dev/serial/by-id, other USB serial devices (ttyUSB*,
// ttyACM*), and the built-in ports (ttyS*) that have a UART behind them. Nothing is
// opened to find them: opening a port can reset what is plugged into it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sagitor::instrument {

struct SerialDevice {
  std::string path;        // what to open: "/dev/serial/by-id/usb-...", "/dev/ttyS0"
  std::string kernelName;  // "ttyUSB0", "ttyS0"
  std::string id;          // the by-id name ("usb-FTDI_FT232R_USB_UART_A1-if00-port0"), or ""
};

// by-id devices first (by name), then ttyACM*, ttyUSB* and ttyS* without one, each in
// numeric order. `dev` and `sysClassTty` are the system's /dev and /sys/class/tty.
std::vector<SerialDevice> ListSerialDevices(
    const std::filesystem::path& dev = "/dev",
    const std::filesystem::path& sysClassTty = "/sys/class/tty");

}  // namespace sagitor::instrument
