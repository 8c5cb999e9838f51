// Texts cross between Qt and the program's core as UTF-8 bytes: edit-box texts go to
// the number conversion, grid cells to and from the gauge table.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace sagitor {

inline std::string Utf8(const QString& text) { return text.toStdString(); }

inline QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace sagitor
