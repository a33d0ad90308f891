// Writes the next data block of the file being stored: chunk after chunk,
// each compressed on its own or stored raw, until the file ends, the run
// is stopped, or the volume has no room for another chunk.
#include <memory>

#include "stovrane/backup.h"
#include "backup/chunk_codec.h"
#include "backup/operation_runs.h"
#include "backup/records.h"

namespace stovrane {

namespace {

// A volume must keep this much below MaxSize to take another chunk record.
constexpr std::int64_t RoomMargin = records::ChunkSize + 100;

bool HasRoom(const TBackupRun& Run, std::int32_t MaxSize) {
  return MaxSize == 0 || Run.StreamTarget || Run.Archive->Position() < std::int64_t{MaxSize} - RoomMargin;
}

}  // namespace

void TStovrane::WriteFileBlock(TBackupRun& Run) {
  try {
    records::WriteBlockSignature(*Run.Archive);
    FBytesWritten += 4;
    const auto Buffers = std::make_unique<codec::TChunkBuffers>();
    const auto Compressor = codec::MakeCompressor(Codec, CompressionLevel);
    while (Run.Remaining > 0 && FContinueFlag && HasRoom(Run, MaxSize)) {
      std::size_t Count = 0;
      try {
        Count = Run.Source->Read(Buffers->Input.data(), Buffers->Input.size());
      } catch (const platform::EStreamError&) {
        RecordError(ecCannotReadFile);
        break;
      }
      if (Count == 0) {  // the file shrank since it was measured: its data end here
        Run.Remaining = 0;
        break;
      }
      Run.Remaining -= static_cast<std::int64_t>(Count);
      FBytesDone += static_cast<std::int64_t>(Count);

      std::size_t Compressed = 0;
      const codec::TCompressResult Result =
          Compressor->Compress(Buffers->Input.data(), Count, Buffers->Output, Compressed);
      if (Result == codec::TCompressResult::Failed) RecordError(ecCompressionError);
      if (FContinueFlag) {
        FBytesWritten += Result == codec::TCompressResult::Compressed
                             ? records::WriteChunkRecord(*Run.Archive, true, Buffers->Output.data(), Compressed)
                             : records::WriteChunkRecord(*Run.Archive, false, Buffers->Input.data(), Count);
      }
      PumpMessages();
      RaiseProgress(FCurrentFile, Percentage());
    }
    records::WriteEndOfBlock(*Run.Archive);
    if (Run.Remaining > 0 && FContinueFlag) SwitchVolumeForWriting(Run);
  } catch (...) {
    // Whatever failed (the archive, the volume switch, an event handler),
    // the archive cannot be continued.
    RecordError(ecCannotWriteArchive);
  }
}

}  // namespace stovrane
