/*
 * Parses archive bytes on its own into a TWalkedArchive: the header, then entries each holding one
 * data block of chunk records, up to a zero-length end marker. A cut-short header is an error.
 * Entries cut short return what was read, with the last entry left incomplete. Each chunk is
 * expanded with zlib, and every entry gets a running size and CRC, plus its data when KeepData is
 * set.
 */
#include "support/archive_walker.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "support/test_support.h"

namespace stovrane::test {
namespace {

// Bounds both the stored and the expanded size of any chunk.
constexpr std::int32_t MaxRecord = 16384;

// Signals an archive that stops inside a record.
struct TTruncated {};

class TArchiveReader {
 public:
  explicit TArchiveReader(const std::string& Bytes) : FBytes(Bytes) {}

  bool AtEnd() const { return FPosition == FBytes.size(); }

  std::int32_t Int32() {
    const std::string Raw = Bytes(4);
    std::uint32_t Value = 0;
    // Builds the value from byte 3 down to byte 0, so the first byte read is the lowest, matching
    // the builder's order.
    for (int Index = 3; Index >= 0; --Index) Value = (Value << 8) | static_cast<unsigned char>(Raw[Index]);
    return static_cast<std::int32_t>(Value);
  }

  std::string Bytes(std::int64_t Count) {
    // Compares against the bytes remaining instead of adding to the position, so a huge or
    // negative count, as a corrupt length gives, counts as truncation without overflow.
    if (Count < 0 || static_cast<std::uint64_t>(Count) > FBytes.size() - FPosition) throw TTruncated{};
    std::string Result = FBytes.substr(FPosition, static_cast<std::size_t>(Count));
    FPosition += static_cast<std::size_t>(Count);
    return Result;
  }

 private:
  // Holds a reference, so the string must outlive the reader.
  const std::string& FBytes;
  std::size_t FPosition = 0;
};

std::string Expand(const std::string& Stream, const std::string& EntryName) {
  // A chunk that expands past 16384 bytes makes uncompress fail and is reported as not expanding.
  std::string Output(MaxRecord, '\0');
  uLongf Length = MaxRecord;
  const int Result = uncompress(reinterpret_cast<Bytef*>(Output.data()), &Length,
                                reinterpret_cast<const Bytef*>(Stream.data()), Stream.size());
  if (Result != Z_OK) throw std::runtime_error("a chunk of " + EntryName + " does not expand");
  Output.resize(Length);
  return Output;
}

// One data block of Entry, its chunks expanded and added to the entry's data.
void ReadBlock(TArchiveReader& Reader, TWalkedEntry& Entry, bool KeepData) {
  if (Reader.Bytes(4) != std::string("EC2\0", 4)) throw std::runtime_error("bad block signature in " + Entry.Name);
  for (std::int32_t Length = Reader.Int32(); Length != 0; Length = Reader.Int32()) {
    if (Length > MaxRecord || Length < -MaxRecord)
      throw std::runtime_error("record length out of range in " + Entry.Name);
    Entry.RecordLengths.push_back(Length);
    const std::string Stored = Reader.Bytes(Length > 0 ? Length : -static_cast<std::int64_t>(Length));
    const std::string Chunk = Length > 0 ? Expand(Stored, Entry.Name) : Stored;
    Entry.DataSize += static_cast<std::int64_t>(Chunk.size());
    // The CRC is chained across chunks, so the whole entry gets one checksum.
    Entry.DataCrc = Crc32(Chunk, Entry.DataCrc);
    if (KeepData) Entry.Data += Chunk;
  }
}

}  // namespace

std::uint32_t Crc32(const std::string& Bytes, std::uint32_t Start) {
  return crc32(Start, reinterpret_cast<const Bytef*>(Bytes.data()), Bytes.size());
}

TWalkedArchive WalkArchive(const std::string& Bytes, bool KeepData) {
  TArchiveReader Reader(Bytes);
  TWalkedArchive Archive;
  try {
    // A negative title length reads as truncation through Bytes.
    Archive.Title = Reader.Bytes(Reader.Int32());
    Archive.TotalSize = Reader.Int32();
    Archive.FileCount = Reader.Int32();
  } catch (const TTruncated&) {
    throw std::runtime_error("the archive header is cut short");
  }
  try {
    while (!Reader.AtEnd()) {
      const std::int32_t NameLength = Reader.Int32();
      // A zero name length ends the entries even when bytes remain; the check after the loop
      // rejects those bytes.
      if (NameLength == 0) {
        Archive.EndMarker = true;
        break;
      }
      if (NameLength < 0) throw std::runtime_error("negative name length");
      Archive.Entries.emplace_back();
      TWalkedEntry& Entry = Archive.Entries.back();
      Entry.Name = Reader.Bytes(NameLength);
      // This walker reads a single volume, so a switch record where a name belongs is rejected.
      if (Entry.Name.rfind("NEXT:DISK", 0) == 0) throw std::runtime_error("unexpected volume switch");
      Entry.DateTime = Reader.Int32();
      ReadBlock(Reader, Entry, KeepData);
      // Set only after the whole block is read, so an entry cut short stays incomplete.
      Entry.Complete = true;
    }
  } catch (const TTruncated&) {
    // A truncated archive comes back as far as it was read, with EndMarker still false.
    return Archive;
  }
  if (!Reader.AtEnd()) throw std::runtime_error("bytes after the end marker");
  return Archive;
}

TWalkedArchive WalkArchiveFile(const std::string& FileName, bool KeepData) {
  return WalkArchive(ReadFile(FileName), KeepData);
}

}  // namespace stovrane::test
