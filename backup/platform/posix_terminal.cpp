/*
 * Tells whether standard input is a terminal by asking isatty about its descriptor.
 */
#include <unistd.h>

#include "backup/platform/terminal.h"

namespace stovrane::platform {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

}  // namespace stovrane::platform
