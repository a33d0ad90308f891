#include "backup/archive_reader.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "backup/scope_exit.h"

namespace stovrane {

namespace {

// The volume number of a switch record ("NEXT:DISK" and three digits), or 0
// when the record is malformed.
int SwitchVolume(const std::string& Record) {
  const std::size_t Prefix = records::VolumeSwitchPrefix.size();
  if (Record.size() != Prefix + 3) return 0;
  int Volume = 0;
  for (std::size_t I = Prefix; I < Record.size(); ++I) {
    if (Record[I] < '0' || Record[I] > '9') return 0;
    Volume = Volume * 10 + (Record[I] - '0');
  }
  return Volume;
}

}  // namespace

TArchiveReader::TArchiveReader(std::unique_ptr<platform::TStream> Archive, const std::string& Name, bool CallersStream,
                               TCodec Codec, TArchiveReaderHooks Hooks, std::size_t Workers)
    : FArchive(std::move(Archive)),
      FVolumeName(Name),
      FCallersStream(CallersStream),
      FHooks(std::move(Hooks)),
      FSlots(SlotsFor(Workers)) {
  for (std::size_t Worker = 0; Worker < StatesFor(Workers); ++Worker) FExpanders.push_back(codec::MakeExpander(Codec));
  FPool = std::make_unique<TOrderedWorkPool>(Workers, [this](std::size_t Slot, std::size_t Worker) {
    Expand(Slot, Worker);
  });
}

TArchiveReader::~TArchiveReader() = default;

void TArchiveReader::Close() { FArchive.reset(); }

records::THeader TArchiveReader::ReadHeader() { return records::ReadHeader(*FArchive); }

void TArchiveReader::ReadAheadAcrossEntries() { FAcrossEntries = !FCallersStream && FExpanders.size() > 1; }

std::int32_t TArchiveReader::ReadNameLength() {
  if (FromHead(0)) return FHead->NameLength;
  if (FPendingLength) return *std::exchange(FPendingLength, std::nullopt);
  try {
    return records::ReadInt32(*FArchive);
  } catch (const std::exception& Failure) {
    throw platform::EStreamError(std::string("no end marker: ") + Failure.what());
  }
}

std::int64_t TArchiveReader::Remaining() const { return FArchive->Size() - FArchive->Position(); }

bool TArchiveReader::EntryFollows() {
  Settle();
  FPendingLength = ReadNameLength();
  return *FPendingLength > 0;
}

bool TArchiveReader::ContinuesOnNextVolume() {
  const std::int32_t SwitchLength = static_cast<std::int32_t>(records::VolumeSwitchPrefix.size()) + 3;
  Settle();
  if (FCallersStream || FPendingLength || Remaining() < 4) return false;
  FPendingLength = records::ReadInt32(*FArchive);
  if (*FPendingLength != SwitchLength || Remaining() < SwitchLength) return false;
  std::string Name = records::ReadName(*FArchive, SwitchLength);
  if (!records::IsVolumeSwitch(Name)) {
    FPendingName = std::move(Name);
    return false;
  }
  FPendingLength.reset();
  return FollowSwitch(Name) == MoreData;
}

bool TArchiveReader::MoveTo(std::uint32_t Volume, std::uint64_t Offset) {
  if (FCallersStream) throw EStovraneError("Cannot read archive: " + FVolumeName + ": a stream cannot be moved in");
  if (Volume < std::uint32_t{FVolumeNumber} || Volume > std::uint32_t{records::MaxVolumes})
    throw EStovraneError(FVolumeName + ": volume " + std::to_string(Volume) + " cannot be reached from here");
  FPendingLength.reset();
  FPendingName.reset();
  DropReadAhead();
  FAcrossEntries = false;  // what follows the entry there is likely not wanted
  // The entry read there is a new one: a volume switch at the offset is damage.
  FEntrySeen = false;
  if (Volume > FVolumeNumber && !OpenVolume(static_cast<std::uint16_t>(Volume))) return false;
  const std::int64_t Size = FArchive->Size();
  if (Offset >= static_cast<std::uint64_t>(Size))
    throw EStovraneError(FVolumeName + " ends at byte " + std::to_string(Size));
  FArchive->Seek(static_cast<std::int64_t>(Offset));
  return true;
}

TArchiveReader::TRecord TArchiveReader::Next() {
  const std::int32_t Length = ReadNameLength();
  if (Length < 0) return Gap;
  if (Length == 0) {
    if (FHooks.EntryEnds) FHooks.EntryEnds();
    FBytesAfterEnd = FCallersStream ? 0 : FArchive->Size() - FArchive->Position();
    return EndMarker;
  }
  std::string Name = FromHead(1)    ? std::move(FHead->Name)
                     : FPendingName ? *std::exchange(FPendingName, std::nullopt)
                                    : records::ReadName(*FArchive, Length);
  if (records::IsVolumeSwitch(Name)) return FollowSwitch(Name);
  if (FHooks.EntryEnds && !FHooks.EntryEnds()) {
    Settle();  // the archive stands before the date-time
    return Stopped;
  }
  FEntryName = std::move(Name);
  FEntryBytes = 0;
  FEntryDate = FromHead(2) ? FHead->Date : records::ReadInt32(*FArchive);
  FEntrySeen = true;
  return Entry;
}

TArchiveReader::TRecord TArchiveReader::FollowSwitch(const std::string& Record) {
  if (FCallersStream) throw EStovraneError("Cannot read archive: " + FVolumeName + ": a stream holds one volume");
  // A switch continues a file, and volumes only ever count up: anything else
  // is a damaged archive (and could make the reader loop).
  const int Volume = SwitchVolume(Record);
  if (!FEntrySeen || Volume <= FVolumeNumber || Volume > records::MaxVolumes)
    throw EStovraneError("Invalid archive type: " + FVolumeName + ": a volume switch where none can be");

  if (FHooks.VolumeEnds) FHooks.VolumeEnds();
  return OpenVolume(static_cast<std::uint16_t>(Volume)) ? MoreData : Stopped;
}

bool TArchiveReader::OpenVolume(std::uint16_t Number) {
  FArchive.reset();  // the disk can be changed while the request is shown
  FVolumeName = records::VolumeName(FVolumeName, records::VolumeDigits(Number));
  if (FHooks.NextVolume) FArchive = FHooks.NextVolume(Number, FVolumeName);
  if (!FArchive) return false;
  FVolumeNumber = Number;
  return true;
}

namespace {

bool FitsAChunk(std::int32_t Length) { return Length >= -records::ChunkSize && Length <= records::ChunkSize; }

}  // namespace

void TArchiveReader::ReadAhead(platform::TStream* Sink) {
  // Nothing in flight: the archive stands at the record due, read on there.
  if (FPool->Pending() == 0) FReadEnded = false;
  while (!FReadEnded && !FPool->Full()) {
    TRecordSlot& Slot = FSlots[FPool->NextFree()];
    const bool LaterBlock = FBlocksAhead > 0;
    Slot.LengthRead = false;
    Slot.ReadError = nullptr;
    Slot.BytesRead = false;
    Slot.Head.reset();
    if (FAcrossEntries) Slot.Start = FArchive->Position();
    try {
      ReadRecord(Slot, LaterBlock || Sink != nullptr);
    } catch (...) {
      if (LaterBlock) {  // the owner reads it itself when it is due
        FArchive->Seek(Slot.Start);
        FReadEnded = true;
        return;
      }
      Slot.ReadError = std::current_exception();
    }
    Slot.Expand = Sink != nullptr && Slot.BytesRead && Slot.Length > 0;
    Slot.Passed.store(false, std::memory_order_relaxed);
    Slot.ExpandedAhead = false;
    // What follows the end of the block, a damaged length or a failed read
    // is read only when the record is due.
    FReadEnded = Slot.ReadError || Slot.Length == 0 || !FitsAChunk(Slot.Length);
    if (FAcrossEntries && Slot.LengthRead && Slot.Length == 0) {
      Slot.Head = ReadHead();
      if (Slot.Head) {
        ++FBlocksAhead;
        FReadEnded = false;
      }
    }
    FPool->Submit(Slot.Expand);
  }
}

void TArchiveReader::ReadRecord(TRecordSlot& Slot, bool ReadBytes) {
  Slot.Length = records::ReadInt32(*FArchive);
  Slot.LengthRead = true;
  if (Slot.Length == 0 || !FitsAChunk(Slot.Length)) return;
  const auto Size = static_cast<std::size_t>(std::abs(Slot.Length));
  if (!ReadBytes) {
    FArchive->Skip(static_cast<std::int64_t>(Size));
    return;
  }
  FArchive->ReadBuffer(Slot.Buffers.Input.data(), Size);
  Slot.BytesRead = true;
}

std::optional<TArchiveReader::TEntryHead> TArchiveReader::ReadHead() {
  TEntryHead Head;
  Head.Start = FArchive->Position();
  try {
    Head.NameLength = records::ReadInt32(*FArchive);
    if (Head.NameLength > 0) {
      Head.Name = records::ReadName(*FArchive, Head.NameLength);
      if (!records::IsVolumeSwitch(Head.Name)) {
        Head.Date = records::ReadInt32(*FArchive);
        records::ReadBlockSignature(*FArchive);
        return Head;
      }
    }
  } catch (...) {
    // Damage here is met by the owner when it reads this far itself.
  }
  FArchive->Seek(Head.Start);
  return std::nullopt;
}

bool TArchiveReader::FromHead(int Part) {
  if (!FHead) return false;
  if (FHead->Taken != Part) {
    Settle();
    return false;
  }
  ++FHead->Taken;
  return true;
}

void TArchiveReader::Settle() {
  std::optional<std::int64_t> Stand;
  if (FHead) {
    const int Taken = FHead->Taken;
    Stand = FHead->Start + (Taken > 0 ? 4 : 0) + (Taken > 1 ? FHead->NameLength : 0) + (Taken > 2 ? 4 : 0);
  } else if (FAcrossEntries && FPool->Pending() > 0) {
    Stand = FSlots[FPool->WaitOldest()].Start;
  }
  DropReadAhead();
  if (Stand) FArchive->Seek(*Stand);
}

void TArchiveReader::DropReadAhead() noexcept {
  FPool->Discard();
  FHead.reset();
  FBlocksAhead = 0;
  FReadEnded = true;
}

void TArchiveReader::TRecordSlot::ExpandWith(codec::TRecordExpander& Expander) {
  Expanded = Expander.Expand(Buffers.Input.data(), static_cast<std::size_t>(Length), Buffers.Output, Produced);
}

void TArchiveReader::Expand(std::size_t SlotIndex, std::size_t Worker) {
  TRecordSlot& Slot = FSlots[SlotIndex];
  if (!Slot.Expand || Slot.Passed.load(std::memory_order_relaxed)) return;
  Slot.ExpandWith(*FExpanders[Worker]);
  Slot.ExpandedAhead = true;
}

void TArchiveReader::LeaveBlockUnexpanded() {
  for (std::size_t Index = 0; Index < FPool->Pending(); ++Index) {
    TRecordSlot& Slot = FSlots[(FPool->Oldest() + Index) % FSlots.size()];
    Slot.Passed.store(true, std::memory_order_relaxed);
    if (Slot.Head) return;  // the block's end: the next entry's records stay wanted
  }
}

TRecordFailure TArchiveReader::ReadData(platform::TStream& Sink) { return ReadBlock(&Sink); }

TRecordFailure TArchiveReader::Skip() { return ReadBlock(nullptr); }

TRecordFailure TArchiveReader::ReadBlock(platform::TStream* Sink) {
  if (FromHead(3)) {
    FHead.reset();  // the block's records are being read ahead already
    if (Sink == nullptr) LeaveBlockUnexpanded();
  } else {
    records::ReadBlockSignature(*FArchive);
  }
  FEntryBytes += 4;
  // Records read ahead but not handed on are dropped when the block ends
  // early; after its end they belong to the entries that follow.
  bool Ended = false;
  TScopeExit DropOnFailure([this, &Ended] {
    if (!Ended) DropReadAhead();
  });
  TRecordFailure Last;
  std::int32_t Length = -1;
  while (Length != 0 && (!FHooks.KeepGoing || FHooks.KeepGoing())) {
    ReadAhead(Sink);
    // Released at once: only ReadAhead refills a slot, and not before the
    // next record is due.
    TRecordSlot& Slot = FSlots[FPool->WaitOldest()];
    FPool->Release();
    if (!Slot.LengthRead) std::rethrow_exception(Slot.ReadError);
    Length = Slot.Length;
    if (Slot.Head) {
      FHead = std::move(Slot.Head);
      --FBlocksAhead;
    }
    FEntryBytes += 4;
    TRecordRead Record;
    Record.ToSink = Sink != nullptr;
    if (Length != 0) Record.Failure = PassOn(Slot, Sink, Record.Expanded);
    if (Record.Failure.Kind != TRecordFailure::None) Last = Record.Failure;
    if (FHooks.RecordRead) FHooks.RecordRead(Record);
  }
  if (Length != 0) Settle();
  Ended = true;
  return Last;
}

TRecordFailure TArchiveReader::PassOn(TRecordSlot& Slot, platform::TStream* Sink, std::size_t& Expanded) {
  if (!FitsAChunk(Slot.Length)) {
    return {TRecordFailure::Damaged,
            FVolumeName + ": a record of " + std::to_string(Slot.Length) + " bytes, larger than a chunk"};
  }
  if (Slot.ReadError) std::rethrow_exception(Slot.ReadError);
  const auto Size = static_cast<std::size_t>(std::abs(Slot.Length));
  FEntryBytes += static_cast<std::int64_t>(Size);
  if (Sink == nullptr) return {};
  TRecordFailure Failure;
  const std::uint8_t* Data = Slot.Buffers.Input.data();
  std::size_t Produced = Size;
  if (Slot.Length > 0) {
    // Read ahead for an entry expected to be passed over: expanded here.
    if (!Slot.ExpandedAhead) Slot.ExpandWith(*FExpanders.back());
    // What an expansion produced before it failed is still handed on.
    if (!Slot.Expanded)
      Failure = {TRecordFailure::Damaged, FVolumeName + ": a chunk of " + FEntryName + " does not expand"};
    Data = Slot.Buffers.Output.data();
    Produced = Slot.Produced;
  }
  try {
    Sink->WriteBuffer(Data, Produced);
  } catch (const platform::EStreamError& Error) {
    return {TRecordFailure::SinkFailed, Error.what()};
  }
  Expanded = Produced;
  return Failure;
}

}  // namespace stovrane
