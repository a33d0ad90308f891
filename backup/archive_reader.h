// Reads an archive record by record: the header, then entry after entry
// with its data expanded into a sink or passed over, following the volume
// switches to the next volume. It knows nothing of the component: the owner
// sees every record through hooks, and damage leaves as an EStovraneError
// whose message says what is wrong and in which volume.
//
// With workers, the records of a block are read ahead into a few slots and
// expanded on them, while the sink's writes and the hooks still happen
// record by record in the archive's order, exactly as without. A reader
// told that every entry is read in turn reads on into the entries that
// follow in the same volume file, so that their records are expanded while
// the owner handles the one in hand.
//
// Lifetime: one reader per reading of an archive; it owns the volume in hand
// and closes it when it switches volumes or is destroyed (a caller's stream
// stays open and stands where the last record read ends).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/chunk_codec.h"
#include "backup/ordered_work_pool.h"
#include "backup/records.h"
#include "stovrane/backup.h"
#include "stovrane/stream.h"

namespace stovrane {

// What went wrong with one record of a block. The block ends after it
// unless the owner asks for more.
struct TRecordFailure {
  enum TKind : std::uint8_t {
    None,
    Damaged,    // the record does not fit a chunk, or does not expand
    SinkFailed  // the sink refused the expanded bytes
  };
  TKind Kind = None;
  std::string Reason;  // what happened, naming the archive or the sink
};

// One record of a block, read.
struct TRecordRead {
  std::size_t Expanded = 0;  // bytes handed to the sink (0 when passed over)
  bool ToSink = false;       // read by ReadData, not by Skip
  TRecordFailure Failure;
};

struct TArchiveReaderHooks {
  // Tested before each record of a block: false ends the block there.
  std::function<bool()> KeepGoing;
  // After each record of a block, the end of block included.
  std::function<void(const TRecordRead& Record)> RecordRead;
  // The data of the entry in hand end here: an entry or the end marker
  // follows. False stops the reading before the next entry's date-time.
  std::function<bool()> EntryEnds;
  // The entry in hand goes on in the next volume; the volume in hand is
  // closed when this returns.
  std::function<void()> VolumeEnds;
  // Asks for volume Number under Name and opens it; nullptr when the
  // request was declined.
  std::function<std::unique_ptr<platform::TStream>(std::uint16_t Number, const std::string& Name)> NextVolume;
};

class TArchiveReader {
 public:
  // What Next found.
  enum TRecord : std::uint8_t {
    Entry,      // a new entry: EntryName and EntryDate hold it
    MoreData,   // the entry in hand goes on in the next volume: its next block follows
    Gap,        // a negative name length (an old reader passes over it)
    EndMarker,  // the end of the archive
    Stopped     // EntryEnds said stop, or the next volume was declined
  };

  // Archive is the first volume under Name, or the caller's stream when
  // CallersStream (a single volume: a switch there is damage). Workers
  // expand (WorkersFor); with none, each record is expanded in turn.
  TArchiveReader(std::unique_ptr<platform::TStream> Archive, const std::string& Name, bool CallersStream, TCodec Codec,
                 TArchiveReaderHooks Hooks, std::size_t Workers = 0);
  ~TArchiveReader();
  TArchiveReader(const TArchiveReader&) = delete;
  TArchiveReader& operator=(const TArchiveReader&) = delete;

  records::THeader ReadHeader();
  // The entries are read one after another (Next, then ReadData or Skip):
  // read ahead across them. Only in a volume file and with workers, and
  // until MoveTo.
  void ReadAheadAcrossEntries();
  // Reads the next record where an entry is due.
  TRecord Next();
  // Reads only the next record's name length (Next goes on from there):
  // false at the end marker or a gap.
  bool EntryFollows();
  // After the block in hand: true when the entry goes on in the next volume,
  // whose volume is then open with the next block due. Looks no further than
  // a volume-switch record can be, never in a caller's stream (one volume),
  // and keeps what it read for Next.
  bool ContinuesOnNextVolume();
  // Moves to byte Offset of volume Volume (the one in hand or a later one,
  // asked for through NextVolume), where Next then reads an entry. False
  // when the volume was declined; an EStovraneError naming the volume when
  // it lies before the one in hand or the offset past its end.
  bool MoveTo(std::uint32_t Volume, std::uint64_t Offset);
  // The data block in hand, expanded into Sink; a failed record ends it.
  // Returns the failure of the last record, if any. When KeepGoing stops
  // it, a caller's stream may have been read a few records further.
  TRecordFailure ReadData(platform::TStream& Sink);
  // Passes over the data block in hand without expanding it.
  TRecordFailure Skip();

  const std::string& EntryName() const { return FEntryName; }
  std::int32_t EntryDate() const { return FEntryDate; }
  // Archive bytes of the entry's blocks read so far, over every volume.
  std::int64_t EntryBytes() const { return FEntryBytes; }
  // Name of the volume in hand.
  const std::string& VolumeName() const { return FVolumeName; }
  // Bytes behind the end marker: any is damage (a name length damaged into
  // 0, or a tail added later). Always 0 for a caller's stream, which is left
  // where the marker ends.
  std::int64_t BytesAfterEnd() const { return FBytesAfterEnd; }
  // Closes the volume in hand now (a caller's stream stays open).
  void Close();

 private:
  // What follows the end of a block when it is an entry, read ahead whole:
  // its name length and name, date-time and block signature. The owner
  // takes these parts in turn.
  struct TEntryHead {
    std::int64_t Start = 0;  // where its name length lies
    std::int32_t NameLength = 0;
    std::string Name;
    std::int32_t Date = 0;
    int Taken = 0;  // parts the owner has taken
  };
  // A record read ahead: its length, its bytes, and what expanding them gave.
  struct TRecordSlot {
    codec::TChunkBuffers Buffers;
    std::int64_t Start = 0;  // where its length lies (read ahead across entries only)
    bool LengthRead = false;
    std::int32_t Length = 0;
    std::exception_ptr ReadError;  // the read failed: thrown when the record is due
    bool BytesRead = false;        // Buffers.Input holds the record's bytes
    bool Expand = false;           // a compressed record to expand ahead
    std::atomic<bool> Passed{false};  // ... whose entry the owner passes over: left as it is
    bool ExpandedAhead = false;       // ... and expanded by the pool
    bool Expanded = false;            // ... whole, into Buffers.Output
    std::size_t Produced = 0;      // bytes of Buffers.Output
    std::optional<TEntryHead> Head;  // after an end of block: the next entry's head
    void ExpandWith(codec::TRecordExpander& Expander);
  };
  TRecordFailure ReadBlock(platform::TStream* Sink);
  // Reads records into the free slots (passing over their bytes without a
  // sink) and has them expanded, until the slots are full or a record ends
  // the block, is damaged or fails to be read. Across entries it goes on
  // past the end of a block into the next entry, whose records are read
  // whole and expanded when Sink is set (the owner likely reads them too).
  void ReadAhead(platform::TStream* Sink);
  // Reads the next record into Slot, its bytes only with ReadBytes.
  void ReadRecord(TRecordSlot& Slot, bool ReadBytes);
  // Reads the entry head that follows an end of block, or puts the archive
  // back where it was when anything else follows or the head is damaged:
  // the owner then reads it itself, and meets what today's reading meets.
  std::optional<TEntryHead> ReadHead();
  // Runs on a worker: expands the record in Slot with Worker's expander.
  void Expand(std::size_t Slot, std::size_t Worker);
  // The owner passes over the block in hand: its records read ahead and
  // not yet taken by a worker are left unexpanded.
  void LeaveBlockUnexpanded();
  // Hands the record of Slot (length not 0) to Sink, if any.
  TRecordFailure PassOn(TRecordSlot& Slot, platform::TStream* Sink, std::size_t& Expanded);
  // True when the entry head read ahead holds Part (0 name length, 1 name,
  // 2 date-time, 3 block signature) next, which the owner then takes.
  bool FromHead(int Part);
  // Drops what was read ahead; across entries, the archive is put back
  // where the owner stands.
  void Settle();
  // Drops what was read ahead, leaving the archive where it is.
  void DropReadAhead() noexcept;
  TRecord FollowSwitch(const std::string& Record);
  // Asks for volume Number through NextVolume and makes it the one in hand;
  // false when declined.
  bool OpenVolume(std::uint16_t Number);
  std::int32_t ReadNameLength();
  // Bytes left in the volume in hand.
  std::int64_t Remaining() const;

  std::unique_ptr<platform::TStream> FArchive;
  std::string FVolumeName;
  bool FCallersStream;
  TArchiveReaderHooks FHooks;
  // One expander per worker, made once; the slots; the pool that works them;
  // whether reading ahead has stopped.
  std::vector<std::unique_ptr<codec::TRecordExpander>> FExpanders;
  std::vector<TRecordSlot> FSlots;
  std::unique_ptr<TOrderedWorkPool> FPool;
  bool FReadEnded = true;
  // Reading ahead across entries, how many blocks' ends it has passed that
  // the owner has not, and the head of the next entry the owner reaches.
  bool FAcrossEntries = false;
  int FBlocksAhead = 0;
  std::optional<TEntryHead> FHead;
  std::uint16_t FVolumeNumber = 1;
  bool FEntrySeen = false;
  std::string FEntryName;
  std::int32_t FEntryDate = 0;
  std::int64_t FEntryBytes = 0;
  std::int64_t FBytesAfterEnd = 0;
  // A name length and name read ahead, for Next.
  std::optional<std::int32_t> FPendingLength;
  std::optional<std::string> FPendingName;
};

}  // namespace stovrane
