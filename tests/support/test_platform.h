// A platform for tests that injects faults into file access and counts the
// file streams it handed out that are still open, so that a test can see
// that an operation released every file on every path.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "backup/platform/platform.h"

namespace stovrane::test {

class TTestPlatform : public platform::TPlatformWrapper {
 public:
  TTestPlatform() : TPlatformWrapper(platform::TPlatform::Default()) {}

  std::unique_ptr<platform::TFileStream> OpenRead(const std::string& FileName) override;
  std::unique_ptr<platform::TFileStream> Create(const std::string& FileName) override;
  std::unique_ptr<platform::TFileStream> OpenWrite(const std::string& FileName) override;

  // Opening to read fails as for a file without permission.
  bool FailOpenRead = false;
  // Streams made by Create take at most this many bytes in all, as on a full
  // disk (a write beyond moves fewer bytes than asked).
  std::size_t CreatedWriteLimit = static_cast<std::size_t>(-1);
  // Flushing a stream made by Create fails.
  bool FailCreatedFlush = false;

  // Streams handed out and not yet destroyed.
  int OpenStreams = 0;

 private:
  std::unique_ptr<platform::TFileStream> Track(std::unique_ptr<platform::TFileStream> Stream, bool Faulty);
};

// After an operation, however it ended: no file left open, and idle.
inline void ExpectReleased(const TTestPlatform& Platform, const TStovrane& Stovrane) {
  EXPECT_EQ(Platform.OpenStreams, 0) << "a file stream is still open";
  EXPECT_FALSE(Stovrane.Busy());
}

// The message of the EStovraneError that Action throws; empty (and the test
// fails) when it throws none.
template <class TAction>
std::string ErrorMessageOf(TAction&& Action) {
  try {
    Action();
  } catch (const EStovraneError& Error) {
    return Error.what();
  }
  ADD_FAILURE() << "no EStovraneError was thrown";
  return "";
}

// True when Text contains Part.
inline bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

}  // namespace stovrane::test
