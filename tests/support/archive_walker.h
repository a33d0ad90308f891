// Walks an archive record by record, on its own reading of the layout (it
// shares no code with the component's reader), so that tests can check what
// a backup wrote: header, entries, data blocks, chunk records, end marker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stovrane::test {

struct TWalkedEntry {
  std::string Name;
  bool Complete = false;  // date-time and data block present in full
  std::int32_t DateTime = 0;
  std::vector<std::int32_t> RecordLengths;  // each chunk record's length field
  std::int64_t DataSize = 0;                // bytes of the concatenated chunks
  std::uint32_t DataCrc = 0;                // CRC-32 of the concatenated chunks
  std::string Data;                         // the concatenated chunks, when kept
};

struct TWalkedArchive {
  std::string Title;
  std::int32_t TotalSize = 0;
  std::int32_t FileCount = 0;
  std::vector<TWalkedEntry> Entries;
  bool EndMarker = false;  // the archive ends with its end marker
};

// An archive that simply stops (a cancelled or failed backup) is walked up
// to where it stops: the last entry is then incomplete, or EndMarker false.
// Damage (a wrong block signature, a record length out of range, a chunk
// that does not expand, a volume switch, bytes after the end marker) throws
// std::runtime_error naming the entry. Without KeepData only the size and
// CRC of each entry's data are kept (for very large files).
TWalkedArchive WalkArchive(const std::string& Bytes, bool KeepData = true);
TWalkedArchive WalkArchiveFile(const std::string& FileName, bool KeepData = true);

// CRC-32 of Bytes, as the walker computes DataCrc; Start continues an
// earlier CRC over the bytes before them.
std::uint32_t Crc32(const std::string& Bytes, std::uint32_t Start = 0);

}  // namespace stovrane::test
