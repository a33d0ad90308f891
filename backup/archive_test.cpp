// TestArchive: walks every volume of an archive and expands every record
// into nothing, to tell an intact archive from a damaged or incomplete one.
#include <exception>

#include "backup/archive_source.h"
#include "stovrane/backup.h"
#include "backup/operation_runs.h"
#include "backup/records.h"
#include "backup/scope_exit.h"

namespace stovrane {

namespace {

// Takes the expanded data and keeps only its count.
class TCountingSink final : public platform::TStream {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t Count) override {
    FCount += static_cast<std::int64_t>(Count);
    return Count;
  }
  std::int64_t Position() const override { return FCount; }
  void Seek(std::int64_t) override {}
  std::int64_t Size() override { return FCount; }
  // Expanded data counts as progress, as for a file being restored.
  bool IsFileStream() const override { return true; }
  std::string Name() const override { return "archive test"; }

 private:
  std::int64_t FCount = 0;
};

// The next entry's name length, where an archive that stops lacks its end marker.
std::int32_t ReadNameLength(platform::TStream& Archive) {
  try {
    return records::ReadInt32(Archive);
  } catch (const std::exception& Failure) {
    throw EStovraneError(std::string("no end marker: ") + Failure.what());
  }
}

}  // namespace

TArchiveTestResult TStovrane::TestArchive(const std::string& ArchiveName) {
  TArchiveTestResult Result;
  if (FBusy) return Result;  // the running operation's state stays untouched
  TCountingSink Sink;
  TRestoreRun Run;
  Run.StreamMode = ArchiveName == StreamArchiveName;
  Run.VolumeName = ArchiveName;
  Run.DoRestore = false;
  Run.Sink = &Sink;
  FErrorCode = ecNone;
  FCurrentFile.clear();
  FContinueFlag = true;
  FBusy = true;
  TScopeExit ClearBusy([this] { FBusy = false; });

  auto Damaged = [&](int Code, const std::string& Problem) {
    RecordError(Code);
    Result.Problem = Problem;
    Result.DamagedEntry = FCurrentFile;  // the entry being read; empty in the header
    return Result;
  };
  try {
    Run.Archive = OpenArchiveSource(Run.StreamMode, ArchiveName);
  } catch (const std::exception& Failure) {
    return Damaged(ecCannotReadArchive, Failure.what());
  }
  try {
    const records::THeader Header = records::ReadHeader(*Run.Archive);
    FTotalSize = Header.TotalSize;
    FFileCount = Header.FileCount;
  } catch (const std::exception& Failure) {
    return Damaged(ecInvalidArchiveType, std::string("the header cannot be read: ") + Failure.what());
  }
  FBytesDone = 0;
  try {
    TestEntries(Run, Result);
  } catch (const std::exception& Failure) {
    return Damaged(ecInvalidArchiveType, Failure.what());
  }
  if (FErrorCode != ecNone) return Damaged(FErrorCode, ErrorText(FErrorCode));
  return Result;
}

void TStovrane::TestEntries(TRestoreRun& Run, TArchiveTestResult& Result) {
  std::int32_t NameLength = 0;
  do {
    NameLength = ReadNameLength(*Run.Archive);
    if (NameLength < 0) throw EStovraneError("an entry name has a negative length");
    if (NameLength > 0) {
      Run.StoredName = records::ReadName(*Run.Archive, NameLength);
      if (records::IsVolumeSwitch(Run.StoredName))
        SwitchVolumeForReading(Run);  // continues the entry in hand on the next volume
      else
        TestEntry(Run, Result);
    }
  } while (NameLength != 0 && FContinueFlag);
  if (NameLength == 0) {
    const std::int64_t Behind = BytesAfterEndMarker(Run.StreamMode, *Run.Archive);
    if (Behind > 0) throw EStovraneError(std::to_string(Behind) + " bytes after the end marker");
  }
  Result.Intact = NameLength == 0 && FErrorCode == ecNone;
}

void TStovrane::TestEntry(TRestoreRun& Run, TArchiveTestResult& Result) {
  FCurrentFile = Run.StoredName;
  Run.FA = records::ReadInt32(*Run.Archive);
  Run.EntrySeen = true;
  ReadBlock(*Run.Archive, Run.Sink, true);
  if (Run.StoredName != records::FileListName) ++Result.Entries;
}

}  // namespace stovrane
