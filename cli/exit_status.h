// Exit statuses of the stovrane program.
#pragma once

namespace stovrane::cli {

enum TExitStatus : int {
  esSuccess = 0,
  esFailed = 1,      // the operation failed; the reason is on standard error
  esUsage = 2,       // wrong usage of the command line
  esWarnings = 3,    // done, but some sources were not stored or changed while stored (named on standard error)
  esDifferent = 4,   // compare: some files differ from the disk (each is named)
  esCancelled = 130  // cancelled by Ctrl-C or a declined disk request
};

}  // namespace stovrane::cli
