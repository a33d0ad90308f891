/*
 * Asks the user one question on a POSIX terminal and reads a one-line answer. AskOnTerminal builds
 * a TTerminal, which uses the controlling terminal through /dev/tty and otherwise falls back to
 * standard input with standard error. It writes the question, then reads byte by byte between
 * short polls so that an interrupt is noticed. A line starting with q or Q, a closed terminal or a
 * failed poll cancels; any other line, an empty one too, is Ok.
 */
#include "cli/terminal_question.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/interrupt.h"

namespace stovrane::cli {

bool IsTerminal(TStandardStream Stream) {
  switch (Stream) {
    case TStandardStream::Input: return isatty(STDIN_FILENO) != 0;
    case TStandardStream::Output: return isatty(STDOUT_FILENO) != 0;
    case TStandardStream::Error: return isatty(STDERR_FILENO) != 0;
  }
  return false;
}

std::size_t TerminalColumns() {
  winsize Size{};
  // Columns are those of standard error, where the progress bar is drawn; 0 means unknown and lets
  // the caller choose a default.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &Size) == 0) return Size.ws_col;
  return 0;
}

namespace {

// Input and output of the terminal the question goes to; owns a /dev/tty it opened.
class TTerminal {
 public:
  TTerminal() {
    FOwned = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FOwned >= 0) {
      // One descriptor serves both directions; the destructor closes only FOwned, never the
      // standard streams used in the fallback.
      FIn = FOut = FOwned;
    } else if (IsTerminal(TStandardStream::Input)) {  // a terminal without being the controlling one
      FIn = STDIN_FILENO;
      FOut = STDERR_FILENO;
    }
  }
  ~TTerminal() {
    if (FOwned >= 0) close(FOwned);
  }
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  bool Available() const { return FIn >= 0; }
  void Write(const std::string& Text) const {
    std::size_t Done = 0;
    while (Done < Text.size()) {
      const ssize_t Count = write(FOut, Text.data() + Done, Text.size() - Done);
      if (Count < 0 && errno == EINTR) continue;
      if (Count <= 0) return;
      Done += static_cast<std::size_t>(Count);
    }
  }
  // Reads one line; waits in short steps so that Ctrl-C is seen at once.
  TAnswer ReadAnswer() const {
    std::string Line;
    for (;;) {
      if (InterruptRequested()) return TAnswer::Interrupted;
      pollfd Wait{FIn, POLLIN, 0};
      // The 200 ms timeout bounds how long a Ctrl-C waits before InterruptRequested is checked
      // again.
      const int Ready = poll(&Wait, 1, 200);
      if (Ready < 0 && errno != EINTR) return TAnswer::Cancel;
      if (Ready <= 0) continue;
      char Byte = 0;
      const ssize_t Count = read(FIn, &Byte, 1);
      if (Count < 0 && errno == EINTR) continue;
      if (Count <= 0) return TAnswer::Cancel;  // the terminal closed
      if (Byte == '\n') break;
      Line += Byte;
    }
    const auto First = Line.find_first_not_of(" \t\r");
    const bool Quit = First != std::string::npos && (Line[First] == 'q' || Line[First] == 'Q');
    return Quit ? TAnswer::Cancel : TAnswer::Ok;
  }

 private:
  int FIn = -1;
  int FOut = -1;
  int FOwned = -1;
};

}  // namespace

TAnswer AskOnTerminal(const std::string& Question) {
  TTerminal Terminal;
  if (!Terminal.Available()) return TAnswer::NoTerminal;
  Terminal.Write(Question + " ");
  const TAnswer Answer = Terminal.ReadAnswer();
  // A cancelled or interrupted answer leaves the cursor after the question, so a newline ends that
  // line.
  if (Answer != TAnswer::Ok) Terminal.Write("\n");
  return Answer;
}

}  // namespace stovrane::cli
