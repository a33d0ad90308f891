// Ctrl-C handling: the first interrupt asks the running operation to stop
// cleanly; the second ends the program at once.
#pragma once

namespace stovrane::cli {

// Installs the handlers for SIGINT and SIGTERM and ignores SIGPIPE, so that
// a closed pipe is a write error the component reports instead of a silent death.
void InstallInterruptHandlers();
// True once an interrupt has arrived.
bool InterruptRequested();

}  // namespace stovrane::cli
