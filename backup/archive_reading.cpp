// The component's side of reading an archive: the reader opened on a file
// or on InStream, and its hooks, which pump messages, count and report
// progress, record a failed record's code and ask for the next disk.
#include "backup/archive_reader.h"
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

std::unique_ptr<TArchiveReader> TStovrane::OpenReader(const std::string& ArchiveName, TArchiveReaderHooks Hooks) {
  const bool StreamMode = ArchiveName == StreamArchiveName;
  std::unique_ptr<platform::TStream> Archive;
  if (!StreamMode) {
    Archive = Platform().OpenRead(ArchiveName);
  } else if (InStream == nullptr) {
    throw EStovraneError("No input stream is set for the archive " + StreamArchiveName);
  } else {
    Archive = std::make_unique<platform::TStdInStream>(*InStream);
  }
  return std::make_unique<TArchiveReader>(std::move(Archive), ArchiveName, StreamMode, Codec, std::move(Hooks),
                                          WorkersFor(Threads));
}

TArchiveReaderHooks TStovrane::ReaderHooks(bool ReportsProgress) {
  TArchiveReaderHooks Hooks;
  Hooks.KeepGoing = [this] { return FContinueFlag; };
  Hooks.RecordRead = [this, ReportsProgress](const TRecordRead& Record) {
    if (Record.Failure.Kind == TRecordFailure::Damaged) {
      RecordError(ecCompressionError, Record.Failure.Reason);
    } else if (Record.Failure.Kind == TRecordFailure::SinkFailed) {
      RecordError(ecCannotReadFile, Record.Failure.Reason, RestoreHeadline());
    }
    PumpMessages();
    if (ReportsProgress && Record.ToSink) {
      FBytesDone += static_cast<std::int64_t>(Record.Expanded);
      RaiseProgress(FCurrentFile, Percentage());
    }
  };
  Hooks.NextVolume = [this](std::uint16_t Number, const std::string& Name) { return OpenNextVolume(Number, Name); };
  return Hooks;
}

std::unique_ptr<platform::TStream> TStovrane::OpenNextVolume(std::uint16_t Number, const std::string& Name) {
  while (FContinueFlag) {
    AskForDisk(Number);
    if (Platform().FileExists(Name)) break;
  }
  if (!FContinueFlag) return nullptr;
  return Platform().OpenRead(Name);
}

}  // namespace stovrane
