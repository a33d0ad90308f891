// Changes the current folder for the lifetime of the object (tests of
// relative names), and changes it back.
#pragma once

#include <filesystem>

namespace stovrane::test {

class TWorkingDir {
 public:
  explicit TWorkingDir(const std::filesystem::path& Dir) : FPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(Dir);
  }
  ~TWorkingDir() {
    std::error_code Ignored;
    std::filesystem::current_path(FPrevious, Ignored);
  }
  TWorkingDir(const TWorkingDir&) = delete;
  TWorkingDir& operator=(const TWorkingDir&) = delete;

 private:
  std::filesystem::path FPrevious;
};

}  // namespace stovrane::test
