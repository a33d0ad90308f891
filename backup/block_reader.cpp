// Reads one data block: expands every record into the destination, or
// passes over the records in skip mode.
#include <cstdlib>
#include <memory>

#include "stovrane/backup.h"
#include "backup/chunk_codec.h"
#include "backup/records.h"

namespace stovrane {

namespace {

// Moves the data of one record of Length (non-zero, within a chunk) from
// Source into Dest, or past it when Dest is none. Returns the bytes given
// to Dest; a failure leaves its error code in Failure.
std::size_t TransferRecord(platform::TStream& Source, platform::TStream* Dest, std::int32_t Length,
                           codec::TRecordExpander& Expander, codec::TChunkBuffers& Buffers, int& Failure,
                           std::string& Reason) {
  const std::size_t Size = static_cast<std::size_t>(std::abs(Length));
  if (Dest == nullptr) {
    Source.Skip(static_cast<std::int64_t>(Size));
    return 0;
  }
  Source.ReadBuffer(Buffers.Input.data(), Size);
  const std::uint8_t* Data = Buffers.Input.data();
  std::size_t Produced = Size;
  if (Length > 0) {
    // What an expansion produced before it failed is still handed on.
    if (!Expander.Expand(Buffers.Input.data(), Size, Buffers.Output, Produced)) Failure = ecCompressionError;
    Data = Buffers.Output.data();
  }
  try {
    Dest->WriteBuffer(Data, Produced);
  } catch (const platform::EStreamError& Error) {
    Failure = ecCannotReadFile;
    Reason = Error.what();
    return 0;
  }
  return Produced;
}

}  // namespace

void TStovrane::ReadBlock(platform::TStream& Source, platform::TStream* Dest, bool Extract) {
  records::ReadBlockSignature(Source);
  platform::TStream* Target = Extract ? Dest : nullptr;
  const bool ReportsProgress = Target != nullptr && Target->IsFileStream();
  const auto Buffers = std::make_unique<codec::TChunkBuffers>();
  const auto Expander = codec::MakeExpander(Codec);
  std::int32_t Length = -1;
  while (Length != 0 && FContinueFlag) {
    Length = records::ReadInt32(Source);
    std::size_t Count = 0;
    if (Length < -records::ChunkSize || Length > records::ChunkSize) {
      RecordError(ecCompressionError);  // damaged: it cannot fit a chunk buffer
    } else if (Length != 0) {
      int Failure = ecNone;
      Count = TransferRecord(Source, Target, Length, *Expander, *Buffers, Failure, FFailureReason);
      if (Failure != ecNone) RecordError(Failure);
    }
    PumpMessages();
    if (ReportsProgress) {
      FBytesDone += static_cast<std::int64_t>(Count);
      RaiseProgress(FCurrentFile, Percentage());
    }
  }
}

}  // namespace stovrane
