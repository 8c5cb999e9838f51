#include "instrument/serial_devices.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string_view>
#include <tuple>

namespace sagitor::instrument {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFamilies[] = {"ttyACM", "ttyUSB", "ttyS"};

bool IsCharacterDevice(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// ("ttyUSB", 12) for "ttyUSB12"; family -1 for other names.
std::pair<int, unsigned long> FamilyAndNumber(const std::string& name) {
  for (int f = 0; f < static_cast<int>(std::size(kFamilies)); ++f) {
    const std::string_view family = kFamilies[f];
    if (name.size() <= family.size() || name.compare(0, family.size(), family) != 0) continue;
    const std::string digits = name.substr(family.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    return {f, std::stoul(digits)};
  }
  return {-1, 0};
}

// A built-in port is listed when the kernel found a UART there: its port type is not 0
// (unknown). Every PC has ttyS0 to ttyS31 whether or not a port is fitted.
bool HasUart(const fs::path& sysClassTty, const std::string& name) {
  std::ifstream in(sysClassTty / name / "type");
  int type = 0;
  return static_cast<bool>(in >> type) && type != 0;
}

// The entries of a directory, none when it cannot be read.
std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    paths.push_back(it->path());
  return paths;
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(const fs::path& dev, const fs::path& sysClassTty) {
  std::vector<SerialDevice> devices;
  std::set<std::string> named;  // kernel names reached through by-id

  const fs::path byId = dev / "serial" / "by-id";
  for (const fs::path& path : Entries(byId)) {
    if (!IsCharacterDevice(path)) continue;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    const std::string kernel =
        ec ? std::string() : (byId / target).lexically_normal().filename().string();
    devices.push_back({path.string(), kernel, path.filename().string()});
    named.insert(kernel);
  }
  std::sort(devices.begin(), devices.end(),
            [](const SerialDevice& a, const SerialDevice& b) { return a.id < b.id; });

  std::vector<std::tuple<int, unsigned long, std::string>> plain;
  for (const fs::path& path : Entries(dev)) {
    const std::string name = path.filename().string();
    const auto [family, number] = FamilyAndNumber(name);
    if (family < 0 || named.count(name) || !IsCharacterDevice(path)) continue;
    if (kFamilies[family] == "ttyS" && !HasUart(sysClassTty, name)) continue;
    plain.emplace_back(family, number, name);
  }
  std::sort(plain.begin(), plain.end());
  for (const auto& [family, number, name] : plain)
    devices.push_back({(dev / name).string(), name, ""});
  return devices;
}

}  // namespace sagitor::instrument
