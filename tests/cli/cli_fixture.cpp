/*
 * Holds the fixture's out-of-line parts: reading and setting a file's modification time, and
 * building the child-process options so each run of the program works in the test folder with its
 * own TMPDIR and a fixed width. The constructor makes the tmp folder that Options points TMPDIR at
 * and TemporaryFiles lists, so it exists before any Run.
 */
#include "cli_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace stovrane::test {

std::time_t ModificationTime(const std::string& FileName) {
  struct stat Info {};
  // A failed stat throws instead of returning a zero time, so a missing file shows up as an error
  // and not as a wrong date.
  if (stat(FileName.c_str(), &Info) != 0) throw std::runtime_error("cannot examine " + FileName);
  return Info.st_mtime;
}

void SetModificationTime(const std::string& FileName, std::time_t Time) {
  // Access and modification times are both set to Time, with zero nanoseconds, so a read back
  // through ModificationTime gives Time exactly.
  const timespec Times[2] = {{Time, 0}, {Time, 0}};
  if (utimensat(AT_FDCWD, FileName.c_str(), Times, 0) != 0) throw std::runtime_error("cannot date " + FileName);
}

CliTest::CliTest() { std::filesystem::create_directory(Dir.Path() / "tmp"); }

TChildOptions CliTest::Options(const std::vector<std::string>& Arguments, bool Terminal) const {
  TChildOptions Result;
  Result.Arguments = Arguments;
  // COLUMNS=80 fixes the width the program sees, so anything it fits to the screen does not depend
  // on the terminal running the tests.
  Result.Environment = {"TMPDIR=" + At("tmp"), "COLUMNS=80"};
  Result.WorkingDir = Dir.Path().string();
  Result.Terminal = Terminal;
  return Result;
}

TProgramResult CliTest::Run(const std::vector<std::string>& Arguments, const std::string& Input) const {
  return RunProgram(Options(Arguments), Input);
}

void CliTest::MakeFile(const std::string& Name, const std::string& Bytes, std::time_t Time) const {
  WriteFile(At(Name), Bytes);
  SetModificationTime(At(Name), Time);
}

std::vector<std::string> CliTest::TemporaryFiles() const {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path() / "tmp"))
    Names.push_back(Entry.path().filename().string());
  return Names;
}

}  // namespace stovrane::test
