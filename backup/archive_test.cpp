// TestArchive: walks every volume of an archive and expands every record
// into nothing, to tell an intact archive from a damaged or incomplete one.
#include <exception>

#include "backup/archive_reader.h"
#include "backup/records.h"
#include "backup/scope_exit.h"
#include "stovrane/backup.h"

namespace stovrane {

namespace {

// Takes the expanded data and drops it.
class TDiscardingSink final : public platform::TStream {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t Count) override {
    FCount += static_cast<std::int64_t>(Count);
    return Count;
  }
  std::int64_t Position() const override { return FCount; }
  void Seek(std::int64_t) override {}
  std::int64_t Size() override { return FCount; }
  std::string Name() const override { return "archive test"; }

 private:
  std::int64_t FCount = 0;
};

}  // namespace

TArchiveTestResult TStovrane::TestArchive(const std::string& ArchiveName) {
  TArchiveTestResult Result;
  if (FBusy) return Result;  // the running operation's state stays untouched
  FErrorCode = ecNone;
  FErrorMessage.clear();
  FCurrentFile.clear();
  FContinueFlag = true;
  FBusy = true;
  TScopeExit ClearBusy([this] { FBusy = false; });

  auto Found = [&](const std::string& Problem) {
    Result.Problem = Problem;
    Result.DamagedEntry = FCurrentFile;  // the entry being read; empty in the header
    return Result;
  };
  auto Damaged = [&](int Code, const std::string& Problem) {
    RecordError(Code, Problem);
    return Found(Problem);
  };
  std::unique_ptr<TArchiveReader> Reader;
  try {
    Reader = OpenReader(ArchiveName, ReaderHooks(true));
  } catch (const std::exception& Failure) {
    return Damaged(ecCannotReadArchive, Failure.what());
  }
  try {
    const records::THeader Header = Reader->ReadHeader();
    FTotalSize = Header.TotalSize;
    FFileCount = Header.FileCount;
  } catch (const std::exception& Failure) {
    return Damaged(ecInvalidArchiveType, std::string("the header cannot be read: ") + Failure.what());
  }
  FBytesDone = 0;
  TDiscardingSink Sink;
  try {
    TestEntries(*Reader, Sink, Result);
  } catch (const std::exception& Failure) {
    FCurrentFile = Reader->EntryName();  // also when its date-time could not be read
    return Damaged(ecInvalidArchiveType, Failure.what());
  }
  if (FErrorCode != ecNone) return Found(ErrorText(FErrorCode));  // recorded with its reason by a record
  return Result;
}

void TStovrane::TestEntries(TArchiveReader& Reader, platform::TStream& Sink, TArchiveTestResult& Result) {
  TArchiveReader::TRecord Record = TArchiveReader::Gap;
  do {
    Record = Reader.Next();
    if (Record == TArchiveReader::Gap) throw EStovraneError("an entry name has a negative length");
    if (Record == TArchiveReader::Entry) {
      FCurrentFile = Reader.EntryName();
      Reader.ReadData(Sink);
      if (Reader.EntryName() != records::FileListName) ++Result.Entries;
    } else if (Record == TArchiveReader::MoreData) {
      Reader.ReadData(Sink);  // the entry in hand, on the next volume
    }
  } while (Record != TArchiveReader::EndMarker && FContinueFlag);
  if (Record == TArchiveReader::EndMarker && Reader.BytesAfterEnd() > 0)
    throw EStovraneError(std::to_string(Reader.BytesAfterEnd()) + " bytes after the end marker");
  Result.Intact = Record == TArchiveReader::EndMarker && FErrorCode == ecNone;
}

}  // namespace stovrane
