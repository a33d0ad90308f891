// Writes an archive record by record: the header, then entry after entry
// (name, date-time, and the data of a source as blocks of chunks, each
// compressed on its own or stored raw), then the end marker. With a volume
// size, a volume that has no room for another chunk ends with a switch
// record and the entry goes on in the next volume, which the owner opens.
// It knows nothing of the component: the owner sees every chunk through
// hooks; a failed write leaves as the stream's EStreamError.
//
// With workers, the chunks of a source are read ahead into a few slots and
// compressed on them, while records, hooks and volume switches still happen
// chunk by chunk in the source's order, exactly as without. Sources queued
// behind it are read ahead too, once it is read whole, so that the chunks of
// small files are compressed side by side.
//
// Lifetime: one writer per archive written; it owns the volume in hand and
// closes it when it switches volumes, finishes, or is destroyed (a caller's
// stream is flushed, never closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/catalogue.h"
#include "backup/checksum.h"
#include "backup/chunk_codec.h"
#include "backup/hashed_volume.h"
#include "backup/ordered_work_pool.h"
#include "backup/records.h"
#include "stovrane/backup.h"
#include "stovrane/stream.h"

namespace stovrane {

// One chunk of a source, read and written.
struct TChunkWritten {
  enum TFailure : std::uint8_t {
    None,
    SourceFailed,      // the source could not be read: the block ends, nothing was written
    CompressionFailed  // the codec failed: no record was written for the chunk
  };
  std::size_t Count = 0;  // bytes of the source in the chunk
  TFailure Failure = None;
  std::string Reason;  // the source's error, with SourceFailed
};

struct TArchiveWriterHooks {
  // Tested before each chunk: false ends the data there.
  std::function<bool()> KeepGoing;
  // After each chunk.
  std::function<void(const TChunkWritten& Chunk)> ChunkWritten;
  // The full volume is closed: asks for volume Number and creates it under
  // Name; nullptr when the request was declined.
  std::function<std::unique_ptr<platform::TStream>(std::uint16_t Number, const std::string& Name)> NextVolume;
};

class TArchiveWriter {
 public:
  // Archive is the first volume under Name (or a stream that is no file).
  // MaxSize is the volume size; 0 for one volume without limit. Workers
  // compress (WorkersFor); with none, each chunk is compressed in turn.
  TArchiveWriter(std::unique_ptr<platform::TStream> Archive, const std::string& Name, std::int32_t MaxSize,
                 TCodec Codec, TCompressionLevel Level, TArchiveWriterHooks Hooks, std::size_t Workers = 0);
  ~TArchiveWriter();
  TArchiveWriter(const TArchiveWriter&) = delete;
  TArchiveWriter& operator=(const TArchiveWriter&) = delete;

  void WriteHeader(const records::THeader& Header);
  void WriteEntryName(const std::string& Name);
  void WriteEntryDate(std::int32_t DosDateTime);
  // Up to Size bytes of Source are the data of an entry to come, after
  // those queued before: they may be read ahead while earlier entries are
  // written. Source must stay open until its WriteData or Unqueue.
  void Queue(platform::TStream& Source, std::int64_t Size, bool LastChunkRaw = false);
  // Drops the first source queued and what was read ahead of it: for a
  // source that will not be written (WriteData drops its own when it ends).
  void Unqueue();
  // Up to Size bytes of Source as the entry's data blocks, until they are
  // stored, the source ends early, a chunk fails, KeepGoing says stop, or
  // the next volume is declined. Returns the bytes of Size not stored.
  // Source is the first source queued, with the same Size and LastChunkRaw,
  // or is queued now when none is.
  // Source may have been read a few chunks beyond what was stored.
  // LastChunkRaw stores the chunk that ends the data raw, whatever it
  // compresses to (the catalogue's footer stays readable from the end).
  std::int64_t WriteData(platform::TStream& Source, std::int64_t Size, bool LastChunkRaw = false);
  // How many sources it is worth queueing ahead: as many as the slots that
  // read ahead, one when there are no workers.
  std::size_t SourcesAhead() const { return FPool->Slots(); }
  // The end marker, then the volume closed (or the caller's stream flushed).
  void Finish();

  // Bytes of block signatures and chunk records written so far.
  std::int64_t BlockBytes() const { return FBlockBytes; }
  // The volume in hand; none once the next volume was declined.
  bool HasVolume() const { return FArchive != nullptr; }
  const std::string& VolumeName() const { return FVolumeName; }
  std::uint16_t VolumeNumber() const { return FVolumeNumber; }
  // Where the entry last begun starts: its volume and the offset of its
  // name-length field there.
  std::uint16_t EntryVolume() const { return FEntryVolume; }
  std::int64_t EntryOffset() const { return FEntryOffset; }
  // Checksum of the data bytes stored for the entry last begun.
  std::uint64_t EntryChecksum() const { return FEntrySum.Value(); }
  std::int64_t EntryBytes() const { return FEntryBytes; }
  // Length and checksum of every volume closed, then of the one in hand so far.
  std::vector<catalogue::TVolumeSum> VolumeSums() const;

 private:
  // One block: chunks until the data end, a stop, or a full volume, which
  // is then switched. False when a chunk failed.
  bool WriteBlock(std::int64_t& Remaining);
  // A chunk read ahead: its source, its bytes, what reading found, and its record.
  struct TChunkSlot {
    std::uint64_t Source = 0;  // the serial of the queued source it came from
    codec::TChunkBuffers Buffers;
    TChunkWritten Chunk;          // Count, or the source's failure
    std::exception_ptr ReadError;  // any other failure of the read, thrown when the chunk is due
    bool Raw = false;              // stored raw, whatever it compresses to
    codec::TCompressResult Result = codec::TCompressResult::Raw;
    std::size_t Compressed = 0;
  };
  // A source queued for reading ahead: the bytes asked for, what is left of
  // them to read, and whether it ended early.
  struct TQueuedSource {
    platform::TStream* Stream = nullptr;
    std::uint64_t Serial = 0;
    std::int64_t Size = 0;
    std::int64_t ToRead = 0;
    bool ReadEnded = false;
    bool LastChunkRaw = false;
    bool ReadWhole() const { return ReadEnded || ToRead <= 0; }
  };
  // Reads chunks of the queued sources, in order, into the free slots and
  // has them compressed, until the slots are full or the sources have
  // nothing more to give.
  void ReadAhead();
  // Runs on a worker: compresses the chunk in Slot with Worker's compressor.
  void Compress(std::size_t Slot, std::size_t Worker);
  bool KeepGoing() const;
  bool HasRoom() const;
  void SwitchVolume();

  void CloseVolumeInHand();

  std::unique_ptr<THashedVolume> FArchive;
  std::string FFirstVolume;
  std::string FVolumeName;
  std::int32_t FMaxSize;
  TArchiveWriterHooks FHooks;
  // One compressor per worker, made once; the slots; the pool that works
  // them; what is left of the source to read ahead, and whether it ended.
  std::vector<std::unique_ptr<codec::TChunkCompressor>> FCompressors;
  std::vector<TChunkSlot> FSlots;
  std::unique_ptr<TOrderedWorkPool> FPool;
  // The sources queued, the one being written first; the first of them not
  // yet read whole; the serial the next one queued gets.
  std::deque<TQueuedSource> FSources;
  std::size_t FReading = 0;
  std::uint64_t FNextSerial = 1;
  std::uint16_t FVolumeNumber = 1;
  std::int64_t FBlockBytes = 0;
  std::uint16_t FEntryVolume = 1;
  std::int64_t FEntryOffset = 0;
  TChecksum FEntrySum;
  std::int64_t FEntryBytes = 0;
  std::vector<catalogue::TVolumeSum> FClosedVolumes;
};

// Flushes and closes a volume file, or flushes the caller's stream; a
// failure is thrown, not lost.
void CloseVolume(platform::TStream& Volume);

}  // namespace stovrane
