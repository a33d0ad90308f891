// stovrane: the command-line program over the archive component.
#include "cli/command_line.h"

int main(int ArgumentCount, char** Arguments) { return stovrane::cli::RunCommandLine(ArgumentCount, Arguments); }
