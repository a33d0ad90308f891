// Rows of parameterised test tables carry a name: the test names that
// GoogleTest and CTest show are made from it, and failures print it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace stovrane::test {

struct TNamedCase {
  const char* Name;
  friend std::ostream& operator<<(std::ostream& Out, const TNamedCase& Case) { return Out << Case.Name; }
};

// The name generator for INSTANTIATE_TEST_SUITE_P over TNamedCase rows.
struct CaseName {
  template <class TCase>
  std::string operator()(const ::testing::TestParamInfo<TCase>& Info) const {
    return Info.param.Name;
  }
};

}  // namespace stovrane::test
