// Whether the program's standard input is a terminal, for the console host
// services: a disk question is asked only where someone can answer it.
#pragma once

namespace stovrane::platform {

bool StandardInputIsTerminal();

}  // namespace stovrane::platform
