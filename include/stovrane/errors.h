// The one exception class of the component, at the bottom of every layer:
// the platform layer raises it too. Failures that are not turned into error
// codes leave an operation as an EStovraneError (or a subclass).
#pragma once

#include <stdexcept>

namespace stovrane {

class EStovraneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace stovrane
