/*
 * Builds eight-character random suffixes from a per-thread 64-bit Mersenne Twister seeded once
 * from random_device, and hidden temporary names that end in such a suffix.
 */
#include "backup/platform/random_names.h"

#include <random>

namespace stovrane::platform {

std::string RandomSuffix() {
  static thread_local std::mt19937_64 Generator{std::random_device{}()};
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string Suffix(8, '\0');
  // The modulus is 36 because sizeof counts the array's terminating null.
  for (char& Letter : Suffix) Letter = Letters[Generator() % (sizeof Letters - 1)];
  return Suffix;
}

std::string TemporaryNameFor(const std::string& Name) {
  constexpr std::size_t NamePart = 100;
  std::string Temporary(1, '.');
  Temporary.append(Name, 0, NamePart).append(1, '.').append(RandomSuffix());
  return Temporary;
}

}  // namespace stovrane::platform
