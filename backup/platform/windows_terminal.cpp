#include <windows.h>

#include "backup/platform/terminal.h"

namespace stovrane::platform {

// A console input handle answers GetConsoleMode; a file or pipe does not.
bool StandardInputIsTerminal() {
  DWORD Mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &Mode) != 0;
}

}  // namespace stovrane::platform
