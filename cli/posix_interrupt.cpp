#include "cli/interrupt.h"

#include <unistd.h>
#include <csignal>
#include <initializer_list>

#include "cli/exit_status.h"

namespace stovrane::cli {

namespace {

volatile std::sig_atomic_t InterruptCount = 0;

void OnInterrupt(int) {
  InterruptCount = InterruptCount + 1;
  if (InterruptCount >= 2) {
    static const char Message[] = "\nstovrane: interrupted again, stopping at once\n";
    const ssize_t Ignored = write(STDERR_FILENO, Message, sizeof Message - 1);
    (void)Ignored;
    _exit(esCancelled);
  }
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction Action {};
  Action.sa_handler = OnInterrupt;
  sigemptyset(&Action.sa_mask);
  // Blocking reads and writes resume after the first interrupt; the
  // operation sees the request at its next chunk.
  Action.sa_flags = SA_RESTART;
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(Signal, &Action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return InterruptCount > 0; }

}  // namespace stovrane::cli
