// Fixture of the end-to-end tests: a fresh folder to work in, runs of the
// built stovrane binary inside it, and files with chosen dates.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/test_support.h"

namespace stovrane::test {

std::time_t ModificationTime(const std::string& FileName);
void SetModificationTime(const std::string& FileName, std::time_t Time);

class CliTest : public ::testing::Test {
 protected:
  CliTest();

  // Options for a run in the test folder, with the temporary folder inside it.
  TChildOptions Options(const std::vector<std::string>& Arguments, bool Terminal = false) const;
  TProgramResult Run(const std::vector<std::string>& Arguments, const std::string& Input = "") const;
  // Path of a name inside the test folder.
  std::string At(const std::string& Name) const { return Dir / Name; }
  // Writes a file below the test folder with the given modification time.
  void MakeFile(const std::string& Name, const std::string& Bytes,
                std::time_t Time = LocalTime(2001, 3, 4, 10, 20, 30)) const;
  // Names of the files in the test's temporary folder.
  std::vector<std::string> TemporaryFiles() const;

  TempDir Dir;
};

}  // namespace stovrane::test
