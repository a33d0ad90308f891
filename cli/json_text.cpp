#include "cli/json_text.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace stovrane::cli {

namespace {

std::string UnicodeEscape(unsigned char Byte) {
  std::array<char, 8> Text{};
  std::snprintf(Text.data(), Text.size(), "\\u%04x", Byte);
  return Text.data();
}

// Lead bytes of multi-byte UTF-8 sequences: range, sequence length, the
// smallest code point the length may carry, the payload bits of the lead.
struct TUtf8Lead {
  unsigned char Low;
  unsigned char High;
  std::size_t Length;
  std::uint32_t Smallest;
  unsigned char Payload;
};
constexpr std::array<TUtf8Lead, 3> Utf8Leads = {{
    {0xC2, 0xDF, 2, 0x80, 0x1F},
    {0xE0, 0xEF, 3, 0x800, 0x0F},
    {0xF0, 0xF4, 4, 0x10000, 0x07},
}};

// Length of the valid UTF-8 sequence starting at Text[At] (non-ASCII lead
// byte), or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(const std::string& Text, std::size_t At) {
  const auto Lead = static_cast<unsigned char>(Text[At]);
  for (const TUtf8Lead& Form : Utf8Leads) {
    if (Lead < Form.Low || Lead > Form.High) continue;
    if (At + Form.Length > Text.size()) return 0;
    std::uint32_t Code = Lead & Form.Payload;
    for (std::size_t Index = 1; Index < Form.Length; ++Index) {
      const auto Next = static_cast<unsigned char>(Text[At + Index]);
      if ((Next & 0xC0) != 0x80) return 0;
      Code = (Code << 6) | (Next & 0x3F);
    }
    const bool Surrogate = Code >= 0xD800 && Code <= 0xDFFF;
    return (Code < Form.Smallest || Code > 0x10FFFF || Surrogate) ? 0 : Form.Length;
  }
  return 0;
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
