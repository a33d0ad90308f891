/*
 * Creates a uniquely named temporary folder and removes it recursively on destruction. Also
 * supplies path spelling built on std::filesystem, whole-file reading and writing, reproducible
 * byte generators and a local-time builder.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "stovrane/paths.h"

namespace stovrane::test {

TempDir::TempDir() {
  std::random_device Seed;
  // Up to 100 random names are tried; create_directory returns false when the name already exists,
  // so a clash just draws again.
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const std::string Base = platform::FoldFileNameCase(std::filesystem::temp_directory_path().string());
    FPath = std::filesystem::path(Base) / ("stovrane-test-" + std::to_string(Seed()));
    if (std::filesystem::create_directory(FPath)) return;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

std::string TempDir::operator/(const std::string& Name) const { return PathIn(FPath.string(), Name); }

std::string Native(const std::string& Name) { return std::filesystem::path(Name).make_preferred().string(); }

void OneThreadOnWindows([[maybe_unused]] TStovrane& Stovrane) {
#ifdef _WIN32
  Stovrane.Threads = 1;
#endif
}

std::string PathIn(const std::string& Folder, const std::string& Name) {
  return (std::filesystem::path(Folder) / Native(Name)).string();
}

std::string BelowRoot(const std::string& Path) {
  // Drops the root prefix by its length: "/home/u/a" has the root "/", which gives "home/u/a".
  return Path.substr(std::filesystem::path(Path).root_path().string().size());
}

TempDir::~TempDir() {
  std::error_code Ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FPath, Ignored);
}

void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::filesystem::path Path(Name);
  if (Path.has_parent_path()) std::filesystem::create_directories(Path.parent_path());
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Checked after the write, so both a failed open and a failed write throw.
  if (!Out) throw std::runtime_error("cannot write " + Name);
}

std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Name);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

std::string RandomBytes(std::size_t Count, std::uint32_t Seed) {
  std::mt19937 Generator(Seed);
  std::string Bytes(Count, '\0');
  // Keeps the low 8 bits of each 32-bit draw; the same seed and count always give the same bytes.
  for (char& Byte : Bytes) Byte = static_cast<char>(Generator() & 0xFF);
  return Bytes;
}

std::string TextBytes(std::size_t Count) {
  static const std::string Line = "The quick brown fox jumps over the lazy dog. 0123456789\n";
  std::string Bytes;
  Bytes.reserve(Count);
  while (Bytes.size() < Count) Bytes += Line;
  Bytes.resize(Count);
  return Bytes;
}

std::time_t LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  std::tm Parts{};
  Parts.tm_year = Year - 1900;
  Parts.tm_mon = Month - 1;
  Parts.tm_mday = Day;
  Parts.tm_hour = Hour;
  Parts.tm_min = Minute;
  Parts.tm_sec = Second;
  // The value -1 lets mktime decide whether daylight saving applies on that date, instead of
  // forcing it on or off.
  Parts.tm_isdst = -1;
  return std::mktime(&Parts);
}

}  // namespace stovrane::test
