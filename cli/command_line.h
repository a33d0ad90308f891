// The command line of stovrane: parsing, help texts and dispatch.
#pragma once

namespace stovrane::cli {

// Parses the arguments, runs the command and returns the exit status.
int RunCommandLine(int ArgumentCount, char** Arguments);

}  // namespace stovrane::cli
