// Passes expanded data on to a target stream and adds each byte written to
// a checksum and a count, so that a restored file is checked as it is written;
// a Copy, when given, receives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "backup/checksum.h"
#include "stovrane/stream.h"

namespace stovrane {

class THashingSink final : public platform::TStream {
 public:
  THashingSink(platform::TStream& Target, TChecksum& Sum, std::uint64_t& Count, platform::TStream* Copy = nullptr)
      : FTarget(Target), FSum(Sum), FCount(Count), FCopy(Copy) {}

  std::size_t Read(void* Buffer, std::size_t Count) override { return FTarget.Read(Buffer, Count); }
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    const std::size_t Written = FTarget.Write(Buffer, Count);
    FSum.Add(Buffer, Written);
    FCount += Written;
    if (FCopy != nullptr) FCopy->Write(Buffer, Written);
    return Written;
  }
  std::int64_t Position() const override { return FTarget.Position(); }
  void Seek(std::int64_t Position) override { FTarget.Seek(Position); }
  std::int64_t Size() override { return FTarget.Size(); }
  void Flush() override { FTarget.Flush(); }
  bool IsFileStream() const override { return FTarget.IsFileStream(); }
  std::string Name() const override { return FTarget.Name(); }

 private:
  platform::TStream& FTarget;
  TChecksum& FSum;
  std::uint64_t& FCount;
  platform::TStream* FCopy;
};

}  // namespace stovrane
