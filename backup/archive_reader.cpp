#include "backup/archive_reader.h"

#include <cstdlib>
#include <exception>
#include <utility>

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
                               TCodec Codec, TArchiveReaderHooks Hooks)
    : FArchive(std::move(Archive)),
      FVolumeName(Name),
      FCallersStream(CallersStream),
      FHooks(std::move(Hooks)),
      FExpander(codec::MakeExpander(Codec)),
      FBuffers(std::make_unique<codec::TChunkBuffers>()) {}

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

TRecordFailure TArchiveReader::ReadData(platform::TStream& Sink) { return ReadBlock(&Sink); }

TRecordFailure TArchiveReader::Skip() { return ReadBlock(nullptr); }

TRecordFailure TArchiveReader::ReadBlock(platform::TStream* Sink) {
  records::ReadBlockSignature(*FArchive);
  FEntryBytes += 4;
  TRecordFailure Last;
  std::int32_t Length = -1;
  while (Length != 0 && (!FHooks.KeepGoing || FHooks.KeepGoing())) {
    Length = records::ReadInt32(*FArchive);
    FEntryBytes += 4;
    TRecordRead Record;
    Record.ToSink = Sink != nullptr;
    if (Length != 0) Record.Failure = ReadRecord(Length, Sink, Record.Expanded);
    if (Record.Failure.Kind != TRecordFailure::None) Last = Record.Failure;
    if (FHooks.RecordRead) FHooks.RecordRead(Record);
  }
  return Last;
}

// Moves the data of one record of Length (not 0) into Sink, or past it when
// there is none.
TRecordFailure TArchiveReader::ReadRecord(std::int32_t Length, platform::TStream* Sink, std::size_t& Expanded) {
  if (Length < -records::ChunkSize || Length > records::ChunkSize)
    return {TRecordFailure::Damaged,
            FVolumeName + ": a record of " + std::to_string(Length) + " bytes, larger than a chunk"};
  const std::size_t Size = static_cast<std::size_t>(std::abs(Length));
  if (Sink == nullptr) {
    FArchive->Skip(static_cast<std::int64_t>(Size));
    FEntryBytes += static_cast<std::int64_t>(Size);
    return {};
  }
  FArchive->ReadBuffer(FBuffers->Input.data(), Size);
  FEntryBytes += static_cast<std::int64_t>(Size);
  TRecordFailure Failure;
  const std::uint8_t* Data = FBuffers->Input.data();
  std::size_t Produced = Size;
  if (Length > 0) {
    // What an expansion produced before it failed is still handed on.
    if (!FExpander->Expand(FBuffers->Input.data(), Size, FBuffers->Output, Produced))
      Failure = {TRecordFailure::Damaged, FVolumeName + ": a chunk of " + FEntryName + " does not expand"};
    Data = FBuffers->Output.data();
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
