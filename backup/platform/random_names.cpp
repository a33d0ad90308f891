#include "backup/platform/random_names.h"

#include <random>

namespace stovrane::platform {

std::string RandomSuffix() {
  static thread_local std::mt19937_64 Generator{std::random_device{}()};
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string Suffix(8, '\0');
  for (char& Letter : Suffix) Letter = Letters[Generator() % (sizeof Letters - 1)];
  return Suffix;
}

}  // namespace stovrane::platform
