// TestArchive: walks every volume of an archive and expands every record,
// to tell an intact archive from a damaged or incomplete one; an archive
// with a catalogue is then checked against it, file by file and volume by
// volume.
#include <exception>
#include <optional>

#include "backup/archive_reader.h"
#include "backup/catalogue_check.h"
#include "backup/records.h"
#include "backup/scope_exit.h"
#include "stovrane/backup.h"

namespace stovrane {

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
  TEntryRecorder Recorder;
  try {
    TestEntries(*Reader, Recorder, Result);
  } catch (const std::exception& Failure) {
    FCurrentFile = Reader->EntryName();  // also when its date-time could not be read
    return Damaged(ecInvalidArchiveType, Failure.what());
  }
  if (FErrorCode != ecNone) return Found(ErrorText(FErrorCode));  // recorded with its reason by a record
  if (!Result.Intact) return Result;
  Reader.reset();
  try {
    if (const std::optional<TMismatch> Mismatch = CheckCatalogue(ArchiveName, Recorder, Result)) {
      FCurrentFile = Mismatch->Entry;
      Result.Intact = false;
      return Damaged(ecInvalidArchiveType, Mismatch->Problem);
    }
  } catch (const std::exception& Failure) {
    FCurrentFile = records::FileListName;
    Result.Intact = false;
    return Damaged(ecInvalidArchiveType, Failure.what());
  }
  return Result;
}

// The first difference between the archive and its catalogue, if it has one.
std::optional<TMismatch> TStovrane::CheckCatalogue(const std::string& ArchiveName, TEntryRecorder& Recorder,
                                                   TArchiveTestResult& Result) {
  const std::optional<catalogue::TCatalogue> Catalogue = Recorder.Catalogue();
  if (!Catalogue) return std::nullopt;
  std::optional<TMismatch> Mismatch = Recorder.Compare(*Catalogue);
  // A stream's bytes are read once; volume files can be read again.
  if (!Mismatch && ArchiveName != StreamArchiveName)
    Mismatch = CompareVolumes(Platform(), ArchiveName, Catalogue->Volumes);
  Result.CatalogueChecked = !Mismatch;
  return Mismatch;
}

void TStovrane::TestEntries(TArchiveReader& Reader, TEntryRecorder& Sink, TArchiveTestResult& Result) {
  TArchiveReader::TRecord Record = TArchiveReader::Gap;
  Reader.ReadAheadAcrossEntries();
  do {
    Record = Reader.Next();
    if (Record == TArchiveReader::Gap) throw EStovraneError("an entry name has a negative length");
    if (Record == TArchiveReader::Entry) {
      FCurrentFile = Reader.EntryName();
      Sink.BeginEntry(Reader.EntryName(), Reader.EntryDate());
      Reader.ReadData(Sink);
      if (Reader.EntryName() != records::FileListName) ++Result.Entries;
    } else if (Record == TArchiveReader::MoreData) {
      Reader.ReadData(Sink);  // the entry in hand, on the next volume
    }
  } while (Record != TArchiveReader::EndMarker && FContinueFlag);
  Sink.EndEntry();
  if (Record == TArchiveReader::EndMarker && Reader.BytesAfterEnd() > 0)
    throw EStovraneError(std::to_string(Reader.BytesAfterEnd()) + " bytes after the end marker");
  Result.Intact = Record == TArchiveReader::EndMarker && FErrorCode == ecNone;
}

}  // namespace stovrane
