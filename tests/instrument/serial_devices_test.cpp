// The serial devices listed for the window's menu, from a made-up /dev and
// /sys/class/tty (links to /dev/null stand in for the character devices).
#include "instrument/serial_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/files.h"

namespace sagitor::instrument {
namespace {

namespace fs = std::filesystem;

class SerialDevicesTest : public sagitor::testing::InTempDir {};

TEST_F(SerialDevicesTest, ListsWhatIsPlugged) {
  fs::create_directories("dev/serial/by-id");
  for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1",
                           "ttyS2", "tty0", "ttyUSB", "ttyS1x"})
    fs::create_symlink("/dev/null", fs::path("dev") / name);
  sagitor::testing::WriteBytes("dev/ttyUSB9", "not a device");
  fs::create_symlink("../../ttyUSB1", "dev/serial/by-id/usb-Maker_Cable_B2-if00-port0");
  fs::create_symlink("../../ttyACM0", "dev/serial/by-id/usb-Maker_Gauge_A1-if00");
  fs::create_symlink("../../ttyUSB7", "dev/serial/by-id/usb-Gone-if00-port0");  // unplugged
  // ttyS0 has a UART (type 4), ttyS1 none (type 0), ttyS2 no entry at all.
  fs::create_directories("sys/ttyS0");
  fs::create_directories("sys/ttyS1");
  sagitor::testing::WriteBytes("sys/ttyS0/type", "4\n");
  sagitor::testing::WriteBytes("sys/ttyS1/type", "0\n");

  std::vector<std::string> paths, kernelNames;
  for (const SerialDevice& d : ListSerialDevices("dev", "sys")) {
    paths.push_back(d.path);
    kernelNames.push_back(d.kernelName);
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{"dev/serial/by-id/usb-Maker_Cable_B2-if00-port0",
                                      "dev/serial/by-id/usb-Maker_Gauge_A1-if00", "dev/ttyUSB0",
                                      "dev/ttyUSB2", "dev/ttyUSB10", "dev/ttyS0"}));
  EXPECT_EQ(kernelNames, (std::vector<std::string>{"ttyUSB1", "ttyACM0", "ttyUSB0", "ttyUSB2",
                                                   "ttyUSB10", "ttyS0"}));
}

TEST_F(SerialDevicesTest, NothingWithoutDevices) {
  EXPECT_TRUE(ListSerialDevices("no-dev", "no-sys").empty());
}

}  // namespace
}  // namespace sagitor::instrument
