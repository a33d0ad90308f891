// Runs the stovrane binary as a child process: feeds its standard input,
// collects its standard output and error, sends it signals. Optionally its
// standard input and error are a pseudo-terminal, as in an interactive session.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace stovrane::test {

struct TProgramResult {
  int ExitStatus = -1;  // -1 when the child was ended by a signal
  std::string Out;
  std::string Err;
};

struct TChildOptions {
  std::vector<std::string> Arguments;    // after the program name
  std::vector<std::string> Environment;  // "NAME=value" entries added to (or replacing) ours
  std::string WorkingDir;                // empty: ours
  bool Terminal = false;                 // standard input and error on a pseudo-terminal
  bool Unprivileged = false;             // run as user nobody when we are root, so that permissions bind
};

class TChildProcess {
 public:
  explicit TChildProcess(const TChildOptions& Options);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Queues bytes for standard input; they are written while the child runs.
  void Write(const std::string& Bytes);
  // Closes standard input once the queued bytes are written.
  void CloseInput();
  // Moves data until Condition holds (true), or the child has ended its
  // output or Timeout passed (false). Condition sees Out() and Err().
  bool WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout = std::chrono::seconds(30));
  void Signal(int Number);
  // Closes input, collects the rest of the output and the exit status.
  TProgramResult Finish();

  const std::string& Out() const { return FOut; }
  const std::string& Err() const { return FErr; }

 private:
  // One round of moving data; false once both outputs are at their end.
  bool Pump(int TimeoutMs);

  pid_t FPid = -1;
  int FIn = -1;  // our end of the child's standard input
  int FOutFd = -1;
  int FErrFd = -1;  // with a terminal: the pseudo-terminal's master
  bool FTerminal = false;
  bool FCloseInput = false;
  std::string FPending;
  std::string FOut;
  std::string FErr;
};

// Runs the binary to its end with Input on standard input.
TProgramResult RunProgram(const TChildOptions& Options, const std::string& Input = "");

}  // namespace stovrane::test
