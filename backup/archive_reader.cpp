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

std::int32_t TArchiveReader::ReadNameLength() {
  if (FPendingLength) return *std::exchange(FPendingLength, std::nullopt);
  try {
    return records::ReadInt32(*FArchive);
  } catch (const std::exception& Failure) {
    throw platform::EStreamError(std::string("no end marker: ") + Failure.what());
  }
}

std::int64_t TArchiveReader::Remaining() const { return FArchive->Size() - FArchive->Position(); }

bool TArchiveReader::EntryFollows() {
  FPendingLength = ReadNameLength();
  return *FPendingLength > 0;
}

bool TArchiveReader::ContinuesOnNextVolume() {
  const std::int32_t SwitchLength = static_cast<std::int32_t>(records::VolumeSwitchPrefix.size()) + 3;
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
  std::string Name = FPendingName ? *std::exchange(FPendingName, std::nullopt) : records::ReadName(*FArchive, Length);
  if (records::IsVolumeSwitch(Name)) return FollowSwitch(Name);
  if (FHooks.EntryEnds && !FHooks.EntryEnds()) return Stopped;
  FEntryName = std::move(Name);
  FEntryBytes = 0;
  FEntryDate = records::ReadInt32(*FArchive);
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
  while (!FReadEnded && !FPool->Full()) {
    TRecordSlot& Slot = FSlots[FPool->NextFree()];
    Slot.LengthRead = false;
    Slot.ReadError = nullptr;
    Slot.Expand = false;
    try {
      Slot.Length = records::ReadInt32(*FArchive);
      Slot.LengthRead = true;
      if (Slot.Length != 0 && FitsAChunk(Slot.Length)) {
        const auto Size = static_cast<std::size_t>(std::abs(Slot.Length));
        if (Sink == nullptr)
          FArchive->Skip(static_cast<std::int64_t>(Size));
        else
          FArchive->ReadBuffer(Slot.Buffers.Input.data(), Size);
        Slot.Expand = Sink != nullptr && Slot.Length > 0;
      }
    } catch (...) {
      Slot.ReadError = std::current_exception();
    }
    // What follows the end of the block, a damaged length or a failed read
    // is read only when the record is due.
    FReadEnded = Slot.ReadError || Slot.Length == 0 || !FitsAChunk(Slot.Length);
    FPool->Submit(Slot.Expand);
  }
}

void TArchiveReader::Expand(std::size_t SlotIndex, std::size_t Worker) {
  TRecordSlot& Slot = FSlots[SlotIndex];
  if (!Slot.Expand) return;
  Slot.Expanded = FExpanders[Worker]->Expand(Slot.Buffers.Input.data(), static_cast<std::size_t>(Slot.Length),
                                             Slot.Buffers.Output, Slot.Produced);
}

TRecordFailure TArchiveReader::ReadData(platform::TStream& Sink) { return ReadBlock(&Sink); }

TRecordFailure TArchiveReader::Skip() { return ReadBlock(nullptr); }

TRecordFailure TArchiveReader::ReadBlock(platform::TStream* Sink) {
  records::ReadBlockSignature(*FArchive);
  FEntryBytes += 4;
  FReadEnded = false;
  // Records read ahead but not handed on are dropped, however the block ends.
  TScopeExit DropReadAhead([this] { FPool->Discard(); });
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
    FEntryBytes += 4;
    TRecordRead Record;
    Record.ToSink = Sink != nullptr;
    if (Length != 0) Record.Failure = PassOn(Slot, Sink, Record.Expanded);
    if (Record.Failure.Kind != TRecordFailure::None) Last = Record.Failure;
    if (FHooks.RecordRead) FHooks.RecordRead(Record);
  }
  return Last;
}

TRecordFailure TArchiveReader::PassOn(TRecordSlot& Slot, platform::TStream* Sink, std::size_t& Expanded) {
  if (!FitsAChunk(Slot.Length)) {
    FReadEnded = false;  // the next length is read where this one ends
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
