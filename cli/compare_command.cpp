// stovrane compare: restores each file of an archive, one at a time, into a
// private temporary folder and compares it with the file at its stored
// path: contents, size and modification time; with a catalogue also mode and
// owner, and every link and folder it records.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

#include "cli/archive_name.h"
#include "cli/catalogue_compare.h"
#include "cli/command_errors.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/path_pattern.h"
#include "cli/private_folder.h"
#include "cli/restore_placement.h"
#include "stovrane/platform.h"

namespace stovrane::cli {

namespace {

namespace fs = std::filesystem;

// A folder of our own below TMPDIR, removed with everything in it.
class TPrivateFolder {
 public:
  // Creates the folder on construction; the destructor removes it with all it holds and ignores
  // any error.
  TPrivateFolder() : FPath(MakePrivateFolder("stovrane-compare-")) {}
  ~TPrivateFolder() {
    std::error_code Ignored;
    fs::remove_all(FPath, Ignored);
  }
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Reads both files in 64 KiB blocks and stops at the first block whose length or bytes differ.
bool SameContents(const std::string& A, const std::string& B) {
  std::ifstream First(A, std::ios::binary);
  std::ifstream Second(B, std::ios::binary);
  std::array<char, 65536> BufferA{};
  std::array<char, 65536> BufferB{};
  while (First && Second) {
    First.read(BufferA.data(), BufferA.size());
    Second.read(BufferB.data(), BufferB.size());
    if (First.gcount() != Second.gcount() ||
        !std::equal(BufferA.begin(), BufferA.begin() + First.gcount(), BufferB.begin()))
      return false;
  }
  // True only when both streams reached their end without a read error; a file that failed to open
  // leaves eof unset, so it counts as different.
  return !First.bad() && !Second.bad() && First.eof() && Second.eof();
}

struct TDifference {
  std::string Name;
  std::string What;
};

// What differs between the restored copy and the file on disk; empty when nothing.
std::string Difference(platform::TPlatform& Platform, const std::string& Copy, const std::string& OnDisk,
                       std::int32_t StoredDate) {
  std::error_code Failure;
  const auto Status = fs::status(OnDisk, Failure);
  // Checks go from cheapest to dearest: existence, kind, size, readability, bytes, then the stored
  // time, and only the first difference found is reported.
  if (Failure || !fs::exists(Status)) return "missing on disk";
  if (!fs::is_regular_file(Status)) return "not a file on disk";
  const auto DiskSize = fs::file_size(OnDisk, Failure);
  const auto ArchiveSize = fs::file_size(Copy);
  if (Failure) return "cannot be read on disk: " + Failure.message();
  if (DiskSize != ArchiveSize)
    return "size differs (archive " + std::to_string(ArchiveSize) + ", disk " + std::to_string(DiskSize) + " bytes)";
  try {
    // Only checks that the platform layer can open the file on disk; a failure to open gives a
    // readable reason instead of a byte mismatch.
    Platform.OpenRead(OnDisk);
  } catch (const platform::EFOpenError&) {
    return "cannot be read on disk";
  }
  if (!SameContents(Copy, OnDisk)) return "contents differ";
  if (Platform.FileAge(OnDisk) != StoredDate) return "modification time differs";
  return "";
}

void PrintJson(const TArchiveName& Archive, std::int32_t Compared, const std::vector<TDifference>& Differences,
               TExitStatus Status) {
  std::cout << "{\"archive\":" << JsonString(Archive.Label) << ",\"files_compared\":" << Compared
            << ",\"differences\":[";
  for (std::size_t Index = 0; Index < Differences.size(); ++Index)
    std::cout << (Index > 0 ? "," : "") << "{\"name\":" << JsonString(Differences[Index].Name)
              << ",\"difference\":" << JsonString(Differences[Index].What) << "}";
  std::cout << "],\"exit_status\":" << Status << "}" << std::endl;
}

}  // namespace

TExitStatus RunCompare(const TCompareOptions& Options, const TCommonOptions& Common) {
  const TArchiveName Archive = ArchiveForReading(Options.Archive);
  const TPrivateFolder Folder;
  // With --json the session's own messages go to standard error, so standard output carries only
  // the JSON object.
  TSession Session(Common, Common.Json ? std::cerr : std::cout, Archive);
  TStovrane& Stovrane = Session.Stovrane();
  // Each file is restored under its full stored path inside the private folder, and StoredPathOf
  // maps the copy back to that path.
  Stovrane.RestoreFullPath = true;
  const TPlacement Placement{Folder.Path(), false, false, 0};
  TPathPatterns Patterns;
  for (const std::string& Pattern : Options.Patterns) Patterns.Add(Pattern);

  // With a catalogue (file archives): what it records of each entry.
  std::vector<TCatalogueEntry> Catalogue;
  std::string Title;
  // A stream archive has no catalogue read, so Catalogue stays empty and only contents, size and
  // time are compared.
  if (!Archive.IsStream) Stovrane.ReadCatalogue(Archive.ForComponent, Catalogue, Title);
  // The pointers point into Catalogue, which is not changed after this loop, so they stay valid.
  std::map<std::string, const TCatalogueEntry*> ListedFiles;
  for (const TCatalogueEntry& Entry : Catalogue)
    if (Entry.Kind == ckFile) ListedFiles[Entry.Name] = &Entry;

  std::vector<TDifference> Differences;
  auto Report = [&](const std::string& Name, const std::string& What) {
    Differences.push_back({Name, What});
    if (!Common.Json) Session.Print(Name + ": " + What);
  };
  std::string Stored;
  std::int32_t StoredDate = 0;
  std::int32_t Compared = 0;
  bool SomeNotRead = false;
  // Records the stored path and date of the file about to be restored for the callbacks that
  // follow it; files that match no pattern are skipped.
  Stovrane.OnRestoreFile = [&](TStovrane&, std::string& File, std::int32_t Date, bool& DoRestore) {
    Stored = StoredPathOf(File, Placement);
    StoredDate = Date;
    DoRestore = Patterns.Empty() || Patterns.MatchesFileOrFolder(Stored);
  };
  // Compared once whole (earlier pieces of a file spread over volumes come
  // first), then removed, so the folder holds one file at a time.
  Stovrane.OnFileRestored = [&](TStovrane& Sender, std::string& File, std::unique_ptr<platform::TFileStream>&) {
    // While FilesProcessed has not moved past Compared, the file is not yet whole, so only its
    // last piece triggers the comparison.
    if (Sender.FilesProcessed() == Compared) return;
    Compared = Sender.FilesProcessed();
    std::string What = Difference(Sender.Platform(), File, Stored, StoredDate);
    std::error_code Ignored;
    fs::remove(File, Ignored);
    // Metadata from the catalogue is checked only when the contents already match and the
    // catalogue lists the file.
    if (const auto Listed = ListedFiles.find(Stored); What.empty() && Listed != ListedFiles.end())
      What = MetadataDifference(*Listed->second);
    if (What.empty()) return Session.ListFile(Stored + ": same");
    Report(Stored, What);
  };
  Stovrane.OnFileNotRestored = [&](TStovrane&, const std::string&, const std::string& Reason) {
    SomeNotRead = true;
    // Stored still holds the path given by the latest OnRestoreFile, which is the file that could
    // not be read.
    Session.Note(Stored + " was not compared: " + Reason, "error: ");
  };

  TExitStatus Status =
      Session.Run("compare", "", [&] { return Stovrane.Restore(Archive.ForComponent, Folder.Path()); });
  // Links and folders are checked after a successful restore only, against the catalogue, and
  // filtered by the same patterns as files.
  if (Status == esSuccess)
    for (const TCatalogueEntry& Entry : Catalogue)
      if (Entry.Kind != ckFile && (Patterns.Empty() || Patterns.MatchesFileOrFolder(Entry.Name)))
        if (const std::string What = MetadataDifference(Entry); !What.empty()) Report(Entry.Name, What);
  // A file that could not be read makes the run fail, and this takes precedence over reporting
  // esDifferent.
  if (Status == esSuccess && SomeNotRead) Status = esFailed;
  if (Status == esSuccess && !Differences.empty()) Status = esDifferent;
  // The JSON summary is printed whatever the status; the text summary only for esSuccess or
  // esDifferent without --quiet.
  if (Common.Json)
    PrintJson(Archive, Compared, Differences, Status);
  else if ((Status == esSuccess || Status == esDifferent) && !Common.Quiet)
    Session.Report() << "Compared " << Compared << " files: " << Differences.size() << " differ" << std::endl;
  return Status;
}

}  // namespace stovrane::cli
