// A question asked on the user's terminal and answered with a line.
#pragma once

#include <string>

namespace stovrane::cli {

enum class TAnswer {
  Ok,           // Enter (any line but "q")
  Cancel,       // "q", or the terminal closed
  NoTerminal,   // neither standard input nor a controlling terminal to ask on
  Interrupted   // Ctrl-C while waiting for the answer
};

// Shows Question on the terminal and waits for a line: on the controlling
// terminal (/dev/tty), or else on standard input and error when standard
// input is a terminal.
TAnswer AskOnTerminal(const std::string& Question);

}  // namespace stovrane::cli
