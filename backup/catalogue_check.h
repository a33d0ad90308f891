// Checks what a walk of an archive read against the archive's catalogue:
// every file's name, date-time, length and checksum, every listed file
// present, and (for archive files) every volume's checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/catalogue.h"
#include "backup/checksum.h"
#include "stovrane/platform.h"
#include "stovrane/stream.h"

namespace stovrane {

// A difference from the catalogue: the entry where it lies and what it is.
struct TMismatch {
  std::string Entry;
  std::string Problem;
};

// The DOS date-time the writer stores for a file modified at ModifiedNs.
std::int32_t DosDateOf(std::int64_t ModifiedNs);

// What differs between an entry read and the catalogue's entry for it: its
// name or date-time (HeadDifference), its bytes (DataDifference); empty
// when nothing does.
std::string HeadDifference(const catalogue::TEntry& Listed, const std::string& Name, std::int32_t Date);
std::string DataDifference(const catalogue::TEntry& Listed, std::uint64_t Length, std::uint64_t Checksum);

// The sink of a walk: takes each entry's expanded data, keeping their length
// and checksum, and the bytes of "FILE:LIST" entries (the file-ID list and
// the catalogue), which are as long as the archive holds, no longer.
class TEntryRecorder final : public platform::TStream {
 public:
  void BeginEntry(const std::string& Name, std::int32_t Date);
  // The walk is over: the last entry's checksum is taken.
  void EndEntry();

  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return 0; }
  void Seek(std::int64_t) override {}
  std::int64_t Size() override { return 0; }
  std::string Name() const override { return "archive check"; }

  // The catalogue, when the archive ends with one: the last entry, a
  // "FILE:LIST" other than the first. ECatalogueError when it is damaged,
  // or when the last entry ends with a catalogue's footer under another name.
  std::optional<catalogue::TCatalogue> Catalogue() const;
  // Every difference between the entries read and Catalogue, in archive
  // order; Compare gives the first.
  std::vector<TMismatch> Differences(const catalogue::TCatalogue& Catalogue) const;
  std::optional<TMismatch> Compare(const catalogue::TCatalogue& Catalogue) const;

 private:
  struct TEntryRead {
    std::string Name;
    std::int32_t Date = 0;
    std::uint64_t Length = 0;
    std::uint64_t Checksum = 0;
  };
  std::vector<TEntryRead> FEntries;
  TChecksum FSum;
  std::string FKept;  // the data of the entry in hand, for "FILE:LIST"
  std::string FTail;  // the last bytes of the entry in hand
};

// The first volume of FirstVolume's archive whose bytes differ from Sums.
std::optional<TMismatch> CompareVolumes(platform::TPlatform& Platform, const std::string& FirstVolume,
                                        const std::vector<catalogue::TVolumeSum>& Sums);

}  // namespace stovrane
