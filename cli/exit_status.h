// Exit statuses of the stovrane program.
#pragma once

namespace stovrane::cli {

enum TExitStatus : int {
  esSuccess = 0,
  esFailed = 1,      // the operation failed; the reason is on standard error
  esUsage = 2,       // wrong usage of the command line
  esCancelled = 130  // cancelled by Ctrl-C or a declined disk request
};

}  // namespace stovrane::cli
