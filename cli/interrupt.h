// Ctrl-C handling: the first interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// asks the running operation to stop cleanly, so that its temporary files
// go; the second ends the program at once.
#pragma once

namespace stovrane::cli {

// Installs the handlers for the four signals and ignores SIGPIPE, so that
// a closed pipe is a write error the component reports instead of a silent death.
void InstallInterruptHandlers();
// True once an interrupt has arrived.
bool InterruptRequested();

}  // namespace stovrane::cli
