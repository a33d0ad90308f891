// Backup: collects the files, measures them, saves the optional file-ID
// list, writes the header, one entry per file with its data blocks and the
// end marker, then reports the outcome once.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "backup/archive_writer.h"
#include "backup/current_failure.h"
#include "backup/operation_runs.h"
#include "backup/records.h"
#include "backup/scope_exit.h"
#include "stovrane/backup.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"

namespace stovrane {
namespace {

// Smaller non-zero limits would switch volumes forever.
bool IsUsableMaxSize(std::int32_t MaxSize) { return MaxSize == 0 || MaxSize >= SmallestMaxSize; }

// The archive stores 32-bit counts; a larger value is stored as 2^31-1.
std::int32_t ClampToInt32(std::int64_t Value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(Value, std::numeric_limits<std::int32_t>::max()));
}

const std::string NotStored = "not stored: ";
const std::string VanishedReason = NotStored + "it went away before it was stored";

// The file just stored, as the archive holds it: where its entry starts, the
// bytes stored and their checksum, and its metadata as it was opened.
catalogue::TEntry CatalogueEntry(const TArchiveWriter& Writer, platform::TPlatform& Platform, TOwnerNames& Owners,
                                 const std::string& File, const platform::TEntryStatus& Status) {
  catalogue::TEntry Entry = MetadataEntry(catalogue::ckFile, File, Status, Platform, Owners);
  Entry.Volume = Writer.EntryVolume();
  Entry.Offset = static_cast<std::uint64_t>(Writer.EntryOffset());
  Entry.Checksum = Writer.EntryChecksum();
  Entry.Length = static_cast<std::uint64_t>(Writer.EntryBytes());
  return Entry;
}

}  // namespace

bool TStovrane::Backup(const std::vector<std::string>& FileSpecs, const std::string& ArchiveName) {
  if (FBusy) return false;
  TBackupRun Run;
  Run.StreamTarget = ArchiveName == StreamArchiveName;
  Run.ArchiveName = ArchiveName;
  FErrorCode = ecNone;
  FErrorMessage.clear();
  if (!Run.StreamTarget && !IsUsableMaxSize(MaxSize)) {
    RecordError(ecCannotWriteArchive, Run.ArchiveName + ": a volume size of " + std::to_string(MaxSize) +
                                          " bytes is below the smallest, " + std::to_string(SmallestMaxSize));
    DoError(FErrorCode);
    return false;
  }

  FBusy = true;
  // Also when an exception leaves: the run's streams close first (Windows
  // removes no open file), then the temporary list file and an unfinished
  // archive go, and Busy clears.
  TScopeExit Release([this, &Run] {
    Run.Writer.reset();  // before the sources it may be reading ahead
    Run.Ahead.clear();
    DeleteTempListFile(Run);
    DeleteUnfinishedArchive(Run);
    FBusy = false;
  });

  for (const std::string& Spec : FileSpecs) CollectFiles(Run, Spec);
  FFileCount = ClampToInt32(static_cast<std::int64_t>(Run.FileList.size()));
  FContinueFlag = true;
  RaiseProgress("", 0);
  FTotalSize = 0;
  FFilesProcessed = 0;
  FBytesDone = 0;
  FBytesWritten = 0;

  MeasureFiles(Run);
  const bool WithFileIdList = SaveFileID && SaveFileIdList(Run);
  OpenArchive(Run);
  if (WithFileIdList && FContinueFlag) {
    TOpenedSource List = OpenSource(Run, Run.TempListFile, false);
    StoreFile(Run, List, records::FileListName, false);
  }
  for (std::size_t Index = 0; Index < Run.FileList.size() && FContinueFlag; ++Index) {
    TOpenedSource File = TakeSource(Run, Index);
    StoreFile(Run, File, File.File, true);
  }
  if (FContinueFlag && WriteCatalogue) StoreCatalogue(Run);
  if (FContinueFlag) FinishArchive(Run);

  Run.Writer.reset();  // closes a volume file; the caller's stream stays open
  DeleteUnfinishedArchive(Run);
  // Only a complete archive vouches for what it holds.
  if (Run.Result) ClearArchiveMarks(Run);
  DeleteTempListFile(Run);
  RaiseProgress("", 100);
  FBusy = false;
  if (FErrorCode != ecNone) DoError(FErrorCode);
  return Run.Result;
}

void TStovrane::MeasureFiles(TBackupRun& Run) {
  std::vector<std::string> Readable;
  for (const std::string& File : Run.FileList) {
    std::int64_t Size = 0;
    try {
      Size = Platform().OpenRead(File)->Size();
    } catch (const std::exception& Failure) {
      // Asked only once the open failed: a file gone is left out as such.
      if (!Platform().FileExists(File)) {
        ReportSourceProblem(File, spFileVanished, VanishedReason);
        continue;
      }
      // Unreported, a file that exists but cannot be opened leaves Backup
      // as an exception; reported, it is left out.
      if (!ReportsSourceProblems()) throw;
      ReportSourceProblem(File, spFileUnreadable, NotStored + Failure.what());
      continue;
    }
    FTotalSize += Size;
    if (SaveFileID) Run.FileIDs.push_back(records::FileIdLine(File, Platform().FileAge(File), Size));
    Readable.push_back(File);
  }
  if (ReportsSourceProblems()) {
    Run.FileList = std::move(Readable);
    FFileCount = ClampToInt32(static_cast<std::int64_t>(Run.FileList.size()));
  }
}

bool TStovrane::SaveFileIdList(TBackupRun& Run) {
  bool Saved = false;
  try {
    Run.TempListFile = Platform().CreateTempFile("FID");
    std::string Text;
    for (const std::string& Line : Run.FileIDs) Text += Line + "\r\n";
    std::unique_ptr<platform::TFileStream> File = Platform().Create(Run.TempListFile);
    File->WriteBuffer(Text.data(), Text.size());
    File->Close();
    FTotalSize += static_cast<std::int64_t>(Text.size());
    Saved = true;
  } catch (const std::exception& Failure) {
    RecordError(ecCannotCreateTempFile, Failure.what());
  }
  Run.FileIDs = {};
  return Saved;
}

// Runs even after a cancel or a failure, so that the archive always exists.
void TStovrane::OpenArchive(TBackupRun& Run) {
  try {
    std::unique_ptr<platform::TStream> Archive;
    if (Run.StreamTarget) {
      if (OutStream == nullptr) throw EStovraneError("No output stream is set for the archive \":STREAM\"");
      Archive = std::make_unique<platform::TStdOutStream>(*OutStream);
    } else if (ReplaceArchiveWhenComplete && MaxSize == 0) {
      std::unique_ptr<platform::TFileStream> File = Platform().CreateUnique(Run.ArchiveName + "-unfinished-");
      Run.UnfinishedArchive = File->FileName();
      Archive = std::move(File);
    } else {
      Archive = Platform().Create(Run.ArchiveName);
    }
    Run.Writer = std::make_unique<TArchiveWriter>(std::move(Archive), Run.ArchiveName, Run.StreamTarget ? 0 : MaxSize,
                                                  Codec, CompressionLevel, WriterHooks(Run), WorkersFor(Threads));
    Run.Writer->WriteHeader({BackupTitle, ClampToInt32(FTotalSize), FFileCount});
    FBytesDone = 0;
    FBytesWritten = 0;
  } catch (const std::exception& Failure) {
    RecordError(ecCannotWriteArchive, Failure.what());
  }
}

// After each chunk: the counts, a failed chunk's code, the message pump and
// progress; between volumes, the disk request.
TArchiveWriterHooks TStovrane::WriterHooks(TBackupRun& Run) {
  TArchiveWriterHooks Hooks;
  Hooks.KeepGoing = [this] { return FContinueFlag; };
  Hooks.ChunkWritten = [this, &Run](const TChunkWritten& Chunk) {
    if (Chunk.Failure == TChunkWritten::SourceFailed) {
      RecordError(ecCannotReadFile, Chunk.Reason);
      return;
    }
    FBytesDone += static_cast<std::int64_t>(Chunk.Count);
    FBytesWritten = Run.Writer->BlockBytes();
    if (Chunk.Failure == TChunkWritten::CompressionFailed)
      RecordError(ecCompressionError, FCurrentFile + ": a chunk cannot be compressed");
    PumpMessages();
    RaiseProgress(FCurrentFile, Percentage());
  };
  Hooks.NextVolume = [this](std::uint16_t Number, const std::string& Name) -> std::unique_ptr<platform::TStream> {
    AskForDisk(Number);
    if (!FContinueFlag) return nullptr;
    return Platform().Create(Name);
  };
  return Hooks;
}

TOpenedSource TStovrane::OpenSource(TBackupRun& Run, const std::string& File, bool CountsAsFile) {
  TOpenedSource Source;
  Source.File = File;
  try {
    Source.Stream = Platform().OpenRead(File);
  } catch (const std::exception&) {
    Source.OpenFailure = std::current_exception();
    return Source;
  }
  try {
    Source.Date = Source.Stream->GetDate();
    Source.Before = Source.Stream->State();
    if (WriteCatalogue && CountsAsFile) Source.Status = Platform().EntryStatus(File, true);
  } catch (const std::exception&) {
    Source.ReadFailure = std::current_exception();
    return Source;
  }
  Run.Writer->Queue(*Source.Stream, Source.Before.Size);
  Source.Queued = true;
  return Source;
}

TOpenedSource TStovrane::TakeSource(TBackupRun& Run, std::size_t Index) {
  const std::size_t Ahead = std::min(Run.FileList.size(), Index + Run.Writer->SourcesAhead());
  for (; Run.Opened < Ahead; ++Run.Opened) Run.Ahead.push_back(OpenSource(Run, Run.FileList[Run.Opened], true));
  TOpenedSource Source = std::move(Run.Ahead.front());
  Run.Ahead.pop_front();
  return Source;
}

void TStovrane::StoreFile(TBackupRun& Run, TOpenedSource& Source, const std::string& EntryName, bool CountsAsFile) {
  // Data read ahead of a file that is not stored are dropped.
  TScopeExit DropUnstored([&Run, &Source] {
    if (Source.Queued) Run.Writer->Unqueue();
  });
  if (!FContinueFlag) return;
  const std::string& File = Source.File;
  // Asked at its turn, though it may have been opened before: a file gone by
  // then is not stored, whatever was read of it.
  if (!Platform().FileExists(File)) {
    if (CountsAsFile) ReportSourceProblem(File, spFileVanished, VanishedReason);
    return;
  }
  // Reported problems are found before the entry is begun, so that the
  // file can be left out.
  if (ReportsSourceProblems() && Source.OpenFailure) {
    try {
      std::rethrow_exception(Source.OpenFailure);
    } catch (const std::exception& Failure) {
      ReportSourceProblem(File, spFileUnreadable, NotStored + Failure.what());
    }
    return;
  }
  FCurrentFile = EntryName;
  // A failed write of the name leaves Backup as an exception.
  Run.Writer->WriteEntryName(EntryName);
  Run.EntryWritten = true;
  FCurrentFile = File;
  StoreData(Run, Source, CountsAsFile);
}

// The entry's date and data blocks. The file's state when its data began to
// be read is what its mark will record, provided the state is the same after
// the last byte.
void TStovrane::StoreData(TBackupRun& Run, TOpenedSource& Source, bool CountsAsFile) {
  const std::string& File = Source.File;
  try {
    if (Source.OpenFailure) std::rethrow_exception(Source.OpenFailure);
    if (Source.ReadFailure) std::rethrow_exception(Source.ReadFailure);
    try {
      Run.Writer->WriteEntryDate(Source.Date);
    } catch (const std::exception& Failure) {  // code 1, though the archive failed
      RecordError(ecCannotReadFile, Failure.what(), "Cannot write the date-time of \"" + File + "\" to the archive");
      return;
    }
    const platform::TFileState& Before = Source.Before;
    const std::int64_t DoneBefore = FBytesDone;
    const std::int64_t Remaining = WriteData(Run, Source);
    if (CountsAsFile) ++FFilesProcessed;
    if (WriteCatalogue && CountsAsFile) {
      Run.Catalogue.push_back(CatalogueEntry(*Run.Writer, Platform(), Run.Owners, File, Source.Status));
      Run.FileIdentities.emplace_back(Source.Status.Device, Source.Status.Inode);
    }
    if (!CountsAsFile || Remaining > 0 || !FContinueFlag) return;
    const platform::TFileState After = Source.Stream->State();
    const std::string Held = std::to_string(FBytesDone - DoneBefore) + " bytes";
    if (After == Before) {
      if (SetArchiveFlag) Run.StoredFiles.emplace_back(File, Before);
    } else if (After.Size > Before.Size) {
      ReportSourceProblem(File, spFileChanged, "grew while it was stored; the archive holds its first " + Held);
    } else if (After.Size < Before.Size) {
      ReportSourceProblem(File, spFileChanged, "shrank while it was stored; the archive holds the " + Held + " read");
    } else {
      ReportSourceProblem(File, spFileChanged,
                          "changed while it was stored; the archive may hold a mix of both versions");
    }
  } catch (const std::exception& Failure) {
    RecordError(ecCannotReadFile, Failure.what());
  }
}

// The catalogue as the last entry. When it would be the first entry, an
// empty file-ID list goes before it, so that a reader that takes the first
// "FILE:LIST" for the file-ID list finds an empty one.
void TStovrane::StoreCatalogue(TBackupRun& Run) {
  FCurrentFile = records::FileListName;
  // The catalogue is none of the files' bytes: progress counts them alone.
  const std::int64_t FilesDone = FBytesDone;
  TScopeExit KeepFilesDone([this, FilesDone] { FBytesDone = FilesDone; });
  try {
    const std::int32_t Now = platform::UnixToDosDateTime(static_cast<std::int64_t>(std::time(nullptr)));
    platform::TMemoryStream Empty;
    if (!Run.EntryWritten) {
      Run.Writer->WriteEntryName(records::FileListName);
      Run.Writer->WriteEntryDate(Now);
      Run.Writer->WriteData(Empty, 0);
    }
    NumberLinkGroups(Run.Catalogue, Run.FileIdentities);
    catalogue::TCatalogue Catalogue{catalogue::NewArchiveId(), Run.Writer->VolumeSums(), std::move(Run.Catalogue)};
    Catalogue.Entries.insert(Catalogue.Entries.end(), Run.KeptEntries.begin(), Run.KeptEntries.end());
    Run.Writer->WriteEntryName(records::FileListName);
    catalogue::TLocator Entry;
    Entry.Volume = Run.Writer->EntryVolume();
    Entry.Offset = static_cast<std::uint64_t>(Run.Writer->EntryOffset());
    Entry.Date = Now;
    const std::string Data = catalogue::Encode(Catalogue, Entry);
    Run.Writer->WriteEntryDate(Now);
    platform::TMemoryStream Source;
    Source.WriteBuffer(Data.data(), Data.size());
    Source.Seek(0);
    if (Run.Writer->WriteData(Source, static_cast<std::int64_t>(Data.size()), true) != 0 && FContinueFlag)
      RecordError(ecCannotWriteArchive, "the catalogue of \"" + Run.ArchiveName + "\" was not stored whole");
  } catch (...) {
    RecordError(ecCannotWriteArchive, CurrentFailure());
  }
  FBytesWritten = Run.Writer->BlockBytes();
}

// The archive counts as complete once its end marker has reached the file
// and the file is closed (and, written under a temporary name, renamed);
// any failure on the way makes the run fail with code 4.
// The entry's data blocks; whatever fails on the way (the archive, the volume
// switch, an event handler), the archive cannot be continued.
std::int64_t TStovrane::WriteData(TBackupRun& Run, TOpenedSource& Source) {
  std::int64_t Remaining = Source.Before.Size;
  Source.Queued = false;  // the writer drops it, however its data end
  try {
    Remaining = Run.Writer->WriteData(*Source.Stream, Source.Before.Size);
  } catch (...) {
    RecordError(ecCannotWriteArchive, CurrentFailure());
  }
  FBytesWritten = Run.Writer->BlockBytes();  // also the last block's signature
  return Remaining;
}

void TStovrane::FinishArchive(TBackupRun& Run) {
  try {
    Run.Writer->Finish();
    if (!Run.UnfinishedArchive.empty()) {
      if (!Platform().RenameFile(Run.UnfinishedArchive, Run.ArchiveName))
        throw EStovraneError("Cannot rename \"" + Run.UnfinishedArchive + "\" to \"" + Run.ArchiveName + "\"");
      Run.UnfinishedArchive.clear();
    }
    Run.Result = true;
  } catch (const std::exception& Failure) {
    RecordError(ecCannotWriteArchive, Failure.what());
  }
}

// A mark that cannot be written leaves the file to be stored again; a file
// system that refuses marks is named once.
void TStovrane::ClearArchiveMarks(TBackupRun& Run) {
  bool RefusalReported = false;
  for (const auto& [File, Stored] : Run.StoredFiles) {
    platform::TMarkResult Result = platform::TMarkResult::Refused;
    try {
      Result = Platform().MarkArchived(File, Stored);
    } catch (const std::exception&) {
      continue;
    }
    if (Result != platform::TMarkResult::Refused || std::exchange(RefusalReported, true)) continue;
    ReportSourceProblem(
        File, spMarksUnsupported,
        "its archive mark cannot be written (the file system keeps no extended attributes, or refuses them); "
        "such files are stored by every incremental backup");
  }
  Run.StoredFiles.clear();
}

void TStovrane::KeepCatalogueEntry(TBackupRun& Run, const std::string& Path, TCatalogueKind Kind) {
  if (Kind == catalogue::ckFolder && !Run.FileListIndex.insert(Path).second) return;  // met by an earlier line
  const platform::TEntryStatus Status = Platform().EntryStatus(Path, false);
  if (Status.Kind == platform::TEntryStatus::Missing) {
    ReportSourceProblem(Path, spFileVanished, VanishedReason);
    return;
  }
  catalogue::TEntry Entry = MetadataEntry(Kind, Path, Status, Platform(), Run.Owners);
  if (Kind == catalogue::ckSymlink) {
    try {
      Entry.LinkTarget = Platform().ReadLink(Path);
    } catch (const std::exception& Failure) {
      ReportSourceProblem(Path, spFileUnreadable, NotStored + Failure.what());
      return;
    }
  }
  Run.KeptEntries.push_back(std::move(Entry));
}

void TStovrane::ReportSourceProblem(const std::string& Name, TSourceProblem Problem, const std::string& Reason) {
  if (OnSourceProblem) OnSourceProblem(*this, Name, Problem, Reason);
}

void TStovrane::DeleteTempListFile(TBackupRun& Run) noexcept { DeleteRunFile(Run.TempListFile); }

void TStovrane::DeleteUnfinishedArchive(TBackupRun& Run) noexcept { DeleteRunFile(Run.UnfinishedArchive); }

void TStovrane::DeleteRunFile(std::string& FileName) noexcept {
  if (FileName.empty()) return;
  try {
    Platform().RemoveFile(FileName);  // one already gone is no failure
  } catch (...) {
    // Clean-up runs while an exception may be leaving; it must not throw.
  }
  FileName.clear();
}

}  // namespace stovrane
