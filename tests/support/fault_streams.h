// Streams that fail on purpose, for the failure paths of readers and writers.
#pragma once

#include <cstdint>
#include <string>

#include "stovrane/stream.h"

namespace stovrane::test {

// A memory stream whose write number FailingWrite (counted from 1) and every
// later one throw EStreamError, as a full disk would; 0 never fails.
class TFailingStream : public platform::TStream {
 public:
  explicit TFailingStream(int FailingWrite = 0) : FFailingWrite(FailingWrite) {}
  std::size_t Read(void* Buffer, std::size_t Count) override { return FData.Read(Buffer, Count); }
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return FData.Position(); }
  void Seek(std::int64_t Position) override { FData.Seek(Position); }
  std::int64_t Size() override { return FData.Size(); }
  std::string Name() const override { return "failing stream"; }
  std::string Contents() const { return {FData.Data().begin(), FData.Data().end()}; }
  int Writes() const { return FWrites; }

 private:
  platform::TMemoryStream FData;
  int FFailingWrite;
  int FWrites = 0;
};

// A file stream over bytes in memory that can fail its reads or its close.
class TFakeFileStream : public platform::TFileStream {
 public:
  explicit TFakeFileStream(const std::string& Bytes, std::string Name = "fake file");
  bool FailReads = false;
  bool FailClose = false;
  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override { return FData.Write(Buffer, Count); }
  std::int64_t Position() const override { return FData.Position(); }
  void Seek(std::int64_t Position) override { FData.Seek(Position); }
  std::int64_t Size() override { return FData.Size(); }
  std::int32_t GetDate() override { return 711217807; }
  bool SetDate(std::int32_t) override { return true; }
  platform::TFileState State() override { return {0, 0, FData.Size(), 0, 0}; }
  void Close() override;
  std::string Contents() const { return {FData.Data().begin(), FData.Data().end()}; }

 private:
  platform::TMemoryStream FData;
};

}  // namespace stovrane::test
