// The message of the exception being handled, for a catch-all that records
// why an operation failed.
#pragma once

#include <exception>
#include <string>

namespace stovrane {

inline std::string CurrentFailure() {
  try {
    throw;
  } catch (const std::exception& Failure) {
    return Failure.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace stovrane
