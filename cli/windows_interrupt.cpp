#include <windows.h>

#include <atomic>

#include "cli/exit_status.h"
#include "cli/interrupt.h"

namespace stovrane::cli {

namespace {

std::atomic<int> InterruptCount{0};

// Runs on a thread of its own that the console starts for Ctrl-C,
// Ctrl-Break and the closing of the console window.
BOOL WINAPI OnConsoleEvent(DWORD) {
  if (++InterruptCount >= 2) {
    static const char Message[] = "\nstovrane: interrupted again, stopping at once\n";
    DWORD Written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), Message, sizeof Message - 1, &Written, nullptr);
    ::ExitProcess(esCancelled);
  }
  return TRUE;  // handled: the operation stops at its next chunk
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool InterruptRequested() { return InterruptCount > 0; }

}  // namespace stovrane::cli
