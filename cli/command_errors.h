// Failures of a command before or around the component's operation. The
// dispatcher prints the message and ends with the matching exit status.
#pragma once

#include <stdexcept>

namespace stovrane::cli {

// The command line asks for something impossible (exit status 2).
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command cannot be carried out (exit status 1).
class ECommandFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace stovrane::cli
