// The component's texts are byte strings in the system's encoding; the
// window's are QStrings. These two convert between them.
#pragma once

#include <QString>
#include <string>

namespace stovrane::demo {

inline QString FromBytes(const std::string& Bytes) {
  return QString::fromLocal8Bit(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

inline std::string ToBytes(const QString& Text) { return Text.toLocal8Bit().toStdString(); }

}  // namespace stovrane::demo
