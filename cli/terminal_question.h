// The program's terminal, the one place of the command line that asks the
// system about it: whether a standard stream is a terminal, its width, and
// a question asked there and answered with a line.
#pragma once

#include <cstddef>
#include <string>

namespace stovrane::cli {

enum class TStandardStream { Input, Output, Error };

bool IsTerminal(TStandardStream Stream);
// Columns of the terminal on standard error; 0 when it cannot be told.
std::size_t TerminalColumns();

enum class TAnswer {
  Ok,          // Enter (any line but "q")
  Cancel,      // "q", or the terminal closed
  NoTerminal,  // neither standard input nor a controlling terminal to ask on
  Interrupted  // Ctrl-C while waiting for the answer
};

// Shows Question on the terminal and waits for a line: on the controlling
// terminal (/dev/tty), or else on standard input and error when standard
// input is a terminal.
TAnswer AskOnTerminal(const std::string& Question);

}  // namespace stovrane::cli
