/*
 * Writes an archive's records through a hashed volume that keeps each volume's length and
 * checksum. The owner calls WriteHeader, then for each entry WriteEntryName, WriteEntryDate and
 * WriteData, and lastly Finish. Queue and WriteData put sources in FSources; ReadAhead fills free
 * slots with their chunks in order and submits them to the pool, whose workers run Compress.
 * WriteBlock takes the oldest slot, writes its chunk record and calls the hooks, so records keep
 * the sources' order. When a volume has no room, SwitchVolume closes it and the NextVolume hook
 * supplies the next one.
 */
#include "backup/archive_writer.h"

#include <stdexcept>
#include <utility>

#include "backup/scope_exit.h"

namespace stovrane {

namespace {

// A volume must keep this much below its size to take another chunk record.
constexpr std::int64_t RoomMargin = records::ChunkSize + 100;

}  // namespace

// A file volume is closed; any other stream is only flushed, so a caller's stream stays open.
void CloseVolume(platform::TStream& Volume) {
  if (auto* File = dynamic_cast<platform::TFileStream*>(&Volume)) {
    File->Close();
  } else {
    Volume.Flush();
  }
}

TArchiveWriter::TArchiveWriter(std::unique_ptr<platform::TStream> Archive, const std::string& Name,
                               std::int32_t MaxSize, TCodec Codec, TCompressionLevel Level, TArchiveWriterHooks Hooks,
                               std::size_t Workers)
    : FArchive(std::make_unique<THashedVolume>(std::move(Archive))),
      FFirstVolume(Name),
      FVolumeName(Name),
      FMaxSize(MaxSize),
      FHooks(std::move(Hooks)),
      FSlots(SlotsFor(Workers)) {
  // Compress indexes FCompressors by the worker number the pool passes, so there must be a
  // compressor for every such number.
  for (std::size_t Worker = 0; Worker < StatesFor(Workers); ++Worker)
    FCompressors.push_back(codec::MakeCompressor(Codec, Level));
  FPool = std::make_unique<TOrderedWorkPool>(Workers, [this](std::size_t Slot, std::size_t Worker) {
    Compress(Slot, Worker);
  });
}

TArchiveWriter::~TArchiveWriter() = default;

void TArchiveWriter::WriteHeader(const records::THeader& Header) { records::WriteHeader(*FArchive, Header); }

void TArchiveWriter::WriteEntryName(const std::string& Name) {
  // The start is taken before the name is written, so EntryOffset points at the name-length field;
  // the checksum and byte count restart for the new entry.
  FEntryVolume = FVolumeNumber;
  FEntryOffset = FArchive->Position();
  FEntrySum.Reset();
  FEntryBytes = 0;
  records::WriteText(*FArchive, Name);
}

std::vector<catalogue::TVolumeSum> TArchiveWriter::VolumeSums() const {
  std::vector<catalogue::TVolumeSum> Sums = FClosedVolumes;
  // Once a declined switch has left no volume, only the closed volumes are listed.
  if (FArchive) Sums.push_back({static_cast<std::uint64_t>(FArchive->Position()), FArchive->Checksum()});
  return Sums;
}

void TArchiveWriter::CloseVolumeInHand() {
  FClosedVolumes.push_back({static_cast<std::uint64_t>(FArchive->Position()), FArchive->Checksum()});
  CloseVolume(FArchive->Volume());
}

void TArchiveWriter::WriteEntryDate(std::int32_t DosDateTime) { records::WriteInt32(*FArchive, DosDateTime); }

void TArchiveWriter::Finish() {
  records::WriteEndMarker(*FArchive);
  CloseVolumeInHand();
}

void TArchiveWriter::Queue(platform::TStream& Source, std::int64_t Size, bool LastChunkRaw) {
  // ToRead starts at Size and falls as ReadAhead reads; the serial ties each slot to its source.
  FSources.push_back({&Source, FNextSerial++, Size, Size, false, LastChunkRaw});
}

void TArchiveWriter::Unqueue() {
  if (FSources.empty()) return;
  const std::uint64_t Serial = FSources.front().Serial;
  // Only the front source's slots are waited on and released, since slots are filled in source
  // order; later sources keep what was read ahead.
  while (FPool->Pending() > 0 && FSlots[FPool->Oldest()].Source == Serial) {
    FPool->WaitOldest();
    FPool->Release();
  }
  FSources.pop_front();
  // Popping the front shifts every index down by one; at 0 the front was not read whole, so 0
  // still points at the first source not read whole.
  if (FReading > 0) --FReading;
}

std::int64_t TArchiveWriter::WriteData(platform::TStream& Source, std::int64_t Size, bool LastChunkRaw) {
  if (FSources.empty()) Queue(Source, Size, LastChunkRaw);
  const TQueuedSource& First = FSources.front();
  if (First.Stream != &Source || First.Size != Size || First.LastChunkRaw != LastChunkRaw)
    throw std::logic_error("data written other than queued");
  // Chunks read ahead but not stored are dropped, however the data end.
  TScopeExit DropReadAhead([this] { Unqueue(); });
  std::int64_t Remaining = Size;
  // A stop before the first block leaves no block signature in the archive.
  if (!KeepGoing()) return Remaining;
  // Each pass writes one block; the loop ends on a failed chunk, when all data are stored, on a
  // declined next volume or on a stop.
  while (WriteBlock(Remaining) && Remaining > 0 && FArchive && KeepGoing()) {
  }
  return Remaining;
}

bool TArchiveWriter::HasRoom() const {
  // The position must stay below MaxSize minus ChunkSize plus 100, so a whole chunk record still
  // fits in the volume.
  return FMaxSize == 0 || FArchive->Position() < std::int64_t{FMaxSize} - RoomMargin;
}

bool TArchiveWriter::KeepGoing() const { return !FHooks.KeepGoing || FHooks.KeepGoing(); }

void TArchiveWriter::ReadAhead() {
  while (!FPool->Full()) {
    while (FReading < FSources.size() && FSources[FReading].ReadWhole()) ++FReading;
    if (FReading == FSources.size()) return;
    TQueuedSource& Source = FSources[FReading];
    TChunkSlot& Slot = FSlots[FPool->NextFree()];
    Slot.Source = Source.Serial;
    Slot.Chunk = {};
    Slot.ReadError = nullptr;
    try {
      Slot.Chunk.Count = Source.Stream->Read(Slot.Buffers.Input.data(), Slot.Buffers.Input.size());
    } catch (const platform::EStreamError& Error) {
      Slot.Chunk.Failure = TChunkWritten::SourceFailed;
      Slot.Chunk.Reason = Error.what();
    } catch (...) {
      Slot.ReadError = std::current_exception();
    }
    Source.ToRead -= static_cast<std::int64_t>(Slot.Chunk.Count);
    // Nothing is read past a failure or the source's end.
    Source.ReadEnded = Slot.Chunk.Failure != TChunkWritten::None || Slot.ReadError || Slot.Chunk.Count == 0;
    // Only the chunk that brings ToRead to zero or below is raw; a source that ends early gets no
    // raw chunk.
    Slot.Raw = Source.LastChunkRaw && Source.ToRead <= 0;
    FPool->Submit();
  }
}

void TArchiveWriter::Compress(std::size_t SlotIndex, std::size_t Worker) {
  TChunkSlot& Slot = FSlots[SlotIndex];
  // An empty chunk marks the source's end, and WriteBlock writes no record for it.
  if (Slot.Chunk.Count == 0) return;
  Slot.Compressed = 0;
  Slot.Result = Slot.Raw ? codec::TCompressResult::Raw
                         : FCompressors[Worker]->Compress(Slot.Buffers.Input.data(), Slot.Chunk.Count,
                                                          Slot.Buffers.Output, Slot.Compressed);
}

bool TArchiveWriter::WriteBlock(std::int64_t& Remaining) {
  records::WriteBlockSignature(*FArchive);
  // The block signature counts as 4 bytes in BlockBytes.
  FBlockBytes += 4;
  bool Failed = false;
  while (!Failed && Remaining > 0 && KeepGoing() && HasRoom()) {
    ReadAhead();
    // Released at once: only ReadAhead refills a slot, and not before the
    // next chunk is due.
    TChunkSlot& Slot = FSlots[FPool->WaitOldest()];
    FPool->Release();
    // Read errors other than a stream error are thrown only when their chunk is due, after the
    // chunks before it were written.
    if (Slot.ReadError) std::rethrow_exception(Slot.ReadError);
    TChunkWritten& Chunk = Slot.Chunk;
    if (Chunk.Failure == TChunkWritten::SourceFailed) {
      if (FHooks.ChunkWritten) FHooks.ChunkWritten(Chunk);
      Failed = true;
      break;
    }
    if (Chunk.Count == 0) {  // the source shrank since it was measured: its data end here
      Remaining = 0;
      break;
    }
    Remaining -= static_cast<std::int64_t>(Chunk.Count);
    // The checksum covers the source bytes, not the record's bytes, and a chunk that fails to
    // compress is still counted.
    FEntrySum.Add(Slot.Buffers.Input.data(), Chunk.Count);
    FEntryBytes += static_cast<std::int64_t>(Chunk.Count);

    if (Slot.Result == codec::TCompressResult::Failed) {
      Chunk.Failure = TChunkWritten::CompressionFailed;
      Failed = true;
    } else {
      FBlockBytes += Slot.Result == codec::TCompressResult::Compressed
                         ? records::WriteChunkRecord(*FArchive, true, Slot.Buffers.Output.data(), Slot.Compressed)
                         : records::WriteChunkRecord(*FArchive, false, Slot.Buffers.Input.data(), Chunk.Count);
    }
    if (FHooks.ChunkWritten) FHooks.ChunkWritten(Chunk);
  }
  // The block is ended even after a failure or a stop.
  records::WriteEndOfBlock(*FArchive);
  if (Failed) return false;
  // A volume is switched only when it ran out of room with data left and no stop was asked for.
  if (Remaining > 0 && KeepGoing()) SwitchVolume();
  return true;
}

void TArchiveWriter::SwitchVolume() {
  // Refused before anything is written: volume digits repeat after 999, and
  // a first volume named like x.005 would be emptied by volume 5.
  if (FVolumeNumber >= records::MaxVolumes)
    throw EStovraneError("Archive \"" + FFirstVolume + "\" would need more than 999 volumes");
  const auto Volume = static_cast<std::uint16_t>(FVolumeNumber + 1);
  const std::string Next = records::VolumeName(FVolumeName, records::VolumeDigits(Volume));
  if (Next == FFirstVolume) throw EStovraneError("Volume \"" + Next + "\" would overwrite the archive's first volume");

  FVolumeNumber = Volume;
  // The switch record goes into the full volume before it is closed and its length recorded.
  records::WriteVolumeSwitch(*FArchive, Volume);
  CloseVolumeInHand();
  // Without the hook, or when it returns nullptr, FArchive stays null: WriteData stops and
  // HasVolume is false.
  FArchive.reset();
  if (FHooks.NextVolume) {
    std::unique_ptr<platform::TStream> NextArchive = FHooks.NextVolume(Volume, Next);
    if (NextArchive) FArchive = std::make_unique<THashedVolume>(std::move(NextArchive));
  }
  if (FArchive) FVolumeName = Next;
}

}  // namespace stovrane
