/*
 * Walks UTF-8 text character by character to escape it for a terminal, count its columns and cut
 * it to a width from the left. Utf8SequenceLength validates one sequence against the lead table,
 * and CodePoint decodes it. CharacterLength treats any invalid byte as a one-byte character, so
 * the walks in DisplayWidth and FitFromLeft always advance.
 */
#include "cli/utf8_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace stovrane::cli {

namespace {

// Lead bytes of multi-byte UTF-8 sequences: range, sequence length, the
// smallest code point the length may carry, the payload bits of the lead.
struct TUtf8Lead {
  unsigned char Low;
  unsigned char High;
  std::size_t Length;
  std::uint32_t Smallest;
  unsigned char Payload;
};
// 0xC0, 0xC1 and 0xF5 to 0xFF are absent because they could only start overlong or out-of-range
// sequences. Continuation bytes 0x80 to 0xBF match no row, so Utf8SequenceLength gives 0 for all
// of these.
constexpr std::array<TUtf8Lead, 3> Utf8Leads = {{
    {0xC2, 0xDF, 2, 0x80, 0x1F},
    {0xE0, 0xEF, 3, 0x800, 0x0F},
    {0xF0, 0xF4, 4, 0x10000, 0x07},
}};

// The code point of the valid sequence of Length bytes at Text[At].
std::uint32_t CodePoint(const std::string& Text, std::size_t At, std::size_t Length) {
  if (Length == 1) return static_cast<unsigned char>(Text[At]);
  // 0xFF >> (Length + 1) keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. "é" as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  std::uint32_t Code = static_cast<unsigned char>(Text[At]) & (0xFF >> (Length + 1));
  for (std::size_t Index = 1; Index < Length; ++Index) Code = (Code << 6) | (Text[At + Index] & 0x3F);
  return Code;
}

struct TRange {
  std::uint32_t First;
  std::uint32_t Last;
};
// Characters that take two columns (East Asian wide and full-width, emoji).
constexpr std::array<TRange, 10> WideRanges = {{{0x1100, 0x115F},
                                                {0x2E80, 0x303E},
                                                {0x3041, 0xA4CF},
                                                {0xAC00, 0xD7A3},
                                                {0xF900, 0xFAFF},
                                                {0xFE30, 0xFE4F},
                                                {0xFF00, 0xFF60},
                                                {0xFFE0, 0xFFE6},
                                                {0x1F300, 0x1FAFF},
                                                {0x20000, 0x3FFFD}}};
// Combining marks, which take no column of their own.
constexpr std::array<TRange, 4> CombiningRanges = {
    {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}}};

template <std::size_t Count>
bool InRanges(std::uint32_t Code, const std::array<TRange, Count>& Ranges) {
  for (const TRange& Range : Ranges)
    if (Code >= Range.First && Code <= Range.Last) return true;
  return false;
}

std::size_t Columns(std::uint32_t Code) {
  // Combining ranges are checked first; anything in neither table takes one column.
  if (InRanges(Code, CombiningRanges)) return 0;
  return InRanges(Code, WideRanges) ? 2 : 1;
}

// Length of the character at Text[At]: 1 for ASCII and for a byte that
// starts no valid sequence.
std::size_t CharacterLength(const std::string& Text, std::size_t At) {
  if (static_cast<unsigned char>(Text[At]) < 0x80) return 1;
  const std::size_t Length = Utf8SequenceLength(Text, At);
  return Length == 0 ? 1 : Length;
}

std::string Escaped(unsigned char Byte) {
  switch (Byte) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    default: {
      std::array<char, 8> Text{};
      std::snprintf(Text.data(), Text.size(), "\\x%02X", Byte);
      return Text.data();
    }
  }
}

}  // namespace

std::size_t Utf8SequenceLength(const std::string& Text, std::size_t At) {
  const auto Lead = static_cast<unsigned char>(Text[At]);
  for (const TUtf8Lead& Form : Utf8Leads) {
    if (Lead < Form.Low || Lead > Form.High) continue;
    // A sequence cut off by the end of Text counts as invalid.
    if (At + Form.Length > Text.size()) return 0;
    for (std::size_t Index = 1; Index < Form.Length; ++Index)
      if ((static_cast<unsigned char>(Text[At + Index]) & 0xC0) != 0x80) return 0;
    const std::uint32_t Code = CodePoint(Text, At, Form.Length);
    const bool Surrogate = Code >= 0xD800 && Code <= 0xDFFF;
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates (ED A0 80 is 0xD800)
    // and code points past 0x10FFFF (F4 90 80 80).
    return (Code < Form.Smallest || Code > 0x10FFFF || Surrogate) ? 0 : Form.Length;
  }
  return 0;
}

std::string TerminalText(const std::string& Text) {
  std::string Safe;
  for (std::size_t At = 0; At < Text.size();) {
    const auto Byte = static_cast<unsigned char>(Text[At]);
    const std::size_t Length = Byte < 0x80 ? 1 : Utf8SequenceLength(Text, At);
    const std::uint32_t Code = Length == 0 ? 0 : CodePoint(Text, At, Length);
    const bool Control = Code < 0x20 || (Code >= 0x7F && Code <= 0x9F);
    if (Length == 0 || Control) {
      // A C1 control such as C2 85 is escaped by its code point, giving \x85, while an invalid
      // byte is escaped as itself. For ASCII the byte and the code point are the same.
      Safe += Escaped(Length <= 1 ? Byte : static_cast<unsigned char>(Code));
      At += Length == 0 ? 1 : Length;
    } else {
      Safe.append(Text, At, Length);
      At += Length;
    }
  }
  return Safe;
}

std::size_t DisplayWidth(const std::string& Text) {
  std::size_t Width = 0;
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t Length = CharacterLength(Text, At);
    // Every one-byte character counts one column, invalid bytes included.
    Width += Length == 1 ? 1 : Columns(CodePoint(Text, At, Length));
    At += Length;
  }
  return Width;
}

std::string FitFromLeft(const std::string& Text, std::size_t Width) {
  if (DisplayWidth(Text) <= Width) return Text;
  // Widths of 3 or less get no ellipsis, so all the room goes to text.
  const std::string Ellipsis = Width > 3 ? "..." : "";
  const std::size_t Room = Width - Ellipsis.size();
  std::vector<std::size_t> Starts;  // where each character starts
  for (std::size_t At = 0; At < Text.size(); At += CharacterLength(Text, At)) Starts.push_back(At);
  // Take whole characters from the end while they fit.
  std::size_t Used = 0;
  std::size_t Keep = Text.size();
  for (auto Start = Starts.rbegin(); Start != Starts.rend(); ++Start) {
    // Keep is the previous start, so this is the width of just one character. The loop stops at
    // the first character from the end that does not fit: "abcdefgh" in 6 columns keeps "fgh" and
    // gives "...fgh".
    const std::size_t Columns = DisplayWidth(Text.substr(*Start, Keep - *Start));
    if (Used + Columns > Room) break;
    Used += Columns;
    Keep = *Start;
  }
  return Ellipsis + Text.substr(Keep);
}

}  // namespace stovrane::cli
