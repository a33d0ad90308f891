// A platform layer that fails on request, for the failure paths that cannot
// be produced with permissions (tests run as root).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backup/platform/platform.h"

namespace stovrane::test {

class TFaultyPlatform : public platform::TPlatformWrapper {
 public:
  TFaultyPlatform() : TPlatformWrapper(platform::TPlatform::Default()) {}

  // Opening FailOpenOf to read fails from its FailOpenFromCall-th call on.
  std::string FailOpenOf;
  int FailOpenFromCall = 1;
  // Creating the temporary file fails.
  bool FailTempFile = false;
  // Writes to the file FailWritesOf, once created, fail beyond its first
  // FailWritesAfter bytes (read at each write, so a test may lower it
  // while the file is written); with FailFlush its Flush and Close fail, as when
  // buffered bytes cannot be written out.
  std::string FailWritesOf;
  std::int64_t FailWritesAfter = INT64_MAX;
  bool FailFlush = false;
  // File identity cannot be told: SameFile is always false.
  bool NoFileIdentity = false;
  // The temporary files handed out, in order.
  std::vector<std::string> TempFiles;
  // File streams handed out and not yet destroyed: 0 after an operation
  // shows that it closed every file, however it ended.
  int OpenStreams = 0;

  std::unique_ptr<platform::TFileStream> OpenRead(const std::string& FileName) override;
  std::string CreateTempFile(const std::string& Prefix) override;
  std::unique_ptr<platform::TFileStream> Create(const std::string& FileName) override;
  std::unique_ptr<platform::TFileStream> OpenWrite(const std::string& FileName) override;
  bool SameFile(const std::string& A, const std::string& B) override {
    return !NoFileIdentity && Target().SameFile(A, B);
  }

 private:
  // Counts Stream among the open ones; writes to FailWritesOf fail as asked.
  std::unique_ptr<platform::TFileStream> Watch(std::unique_ptr<platform::TFileStream> Stream);

  int FOpenCalls = 0;
};

}  // namespace stovrane::test
