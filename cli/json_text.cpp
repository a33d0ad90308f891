#include "cli/json_text.h"

#include <array>
#include <cstdio>

#include "cli/utf8_text.h"

namespace stovrane::cli {

namespace {

std::string UnicodeEscape(unsigned char Byte) {
  std::array<char, 8> Text{};
  // Lowercase hex, four digits: 6 characters plus the terminator fit in 8.
  std::snprintf(Text.data(), Text.size(), "\\u%04x", Byte);
  return Text.data();
}

}  // namespace

std::string JsonString(const std::string& Text) {
  std::string Json = "\"";
  for (std::size_t At = 0; At < Text.size();) {
    const auto Byte = static_cast<unsigned char>(Text[At]);
    if (Byte >= 0x80) {
      const std::size_t Length = Utf8SequenceLength(Text, At);
      Json += Length > 0 ? Text.substr(At, Length) : UnicodeEscape(Byte);
      At += Length > 0 ? Length : 1;
      continue;
    }
    switch (Byte) {
      case '"': Json += "\\\""; break;
      case '\\': Json += "\\\\"; break;
      case '\n': Json += "\\n"; break;
      case '\r': Json += "\\r"; break;
      case '\t': Json += "\\t"; break;
      default: Json += Byte < 0x20 ? UnicodeEscape(Byte) : std::string(1, static_cast<char>(Byte));
    }
    ++At;
  }
  return Json + "\"";
}

}  // namespace stovrane::cli
