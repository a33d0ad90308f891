// UTF-8 as names and titles carry it: sequence lengths, escaping for the
// terminal and widths in terminal columns.
#pragma once

#include <cstddef>
#include <string>

namespace stovrane::cli {

// Length of the valid UTF-8 sequence starting at Text[At] (a non-ASCII
// lead byte), or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(const std::string& Text, std::size_t At);

// Text safe to print on a terminal: control characters (C0, DEL and C1)
// become \n, \t, \r or \xNN, and so do bytes that are not valid UTF-8, so
// a name or title cannot move the cursor or start a line of its own.
std::string TerminalText(const std::string& Text);

// Columns Text takes on a terminal (printable text, as TerminalText gives):
// wide East Asian characters take two, combining marks none.
std::size_t DisplayWidth(const std::string& Text);

// The end of Text within Width columns, "..." in front when cut; never
// cuts a character in two.
std::string FitFromLeft(const std::string& Text, std::size_t Width);

}  // namespace stovrane::cli
