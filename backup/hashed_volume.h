// A volume being written, whose every written byte also goes into a
// checksum, so that the catalogue can name each volume's length and sum.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backup/checksum.h"
#include "stovrane/stream.h"

namespace stovrane {

class THashedVolume final : public platform::TStream {
 public:
  explicit THashedVolume(std::unique_ptr<platform::TStream> Volume) : FVolume(std::move(Volume)) {}

  std::size_t Read(void*, std::size_t) override { throw platform::EStreamError("Cannot read " + Name()); }
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    const std::size_t Written = FVolume->Write(Buffer, Count);
    FSum.Add(Buffer, Written);
    return Written;
  }
  std::int64_t Position() const override { return FVolume->Position(); }
  void Seek(std::int64_t) override { throw platform::EStreamError("Cannot move in " + Name()); }
  std::int64_t Size() override { return FVolume->Size(); }
  void Flush() override { FVolume->Flush(); }
  std::string Name() const override { return FVolume->Name(); }

  // The checksum of every byte written so far.
  std::uint64_t Checksum() const { return FSum.Value(); }
  platform::TStream& Volume() { return *FVolume; }

 private:
  std::unique_ptr<platform::TStream> FVolume;
  TChecksum FSum;
};

}  // namespace stovrane
