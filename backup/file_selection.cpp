// File selection: expands one file specification line (a name, a mask in the
// last component, optionally the recursion marker) into full file names
// appended to the backup run's file list.
#include <string>
#include <vector>

#include "stovrane/backup.h"
#include "backup/operation_runs.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"

namespace stovrane {
namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

// Position of the recursion marker: "/s" or "/S" standing as a word of its
// own, after a blank and before a blank or the end of the line. A "/s"
// inside a path such as /srv/x is part of the path. npos when absent.
std::size_t FindRecursionMarker(const std::string& Spec) {
  for (std::size_t At = Spec.find('/', 1); At != std::string::npos; At = Spec.find('/', At + 1)) {
    const bool WordStart = IsBlank(Spec[At - 1]);
    const bool IsS = At + 1 < Spec.size() && (Spec[At + 1] == 's' || Spec[At + 1] == 'S');
    const bool WordEnd = At + 2 == Spec.size() || (At + 2 < Spec.size() && IsBlank(Spec[At + 2]));
    if (WordStart && IsS && WordEnd) return At;
  }
  return std::string::npos;
}

// One line's walk over the file system, appending what it selects.
class TFileSelection {
 public:
  TFileSelection(platform::TPlatform& Platform, TBackupRun& Run, TBackupMode Mode)
      : FPlatform(Platform), FRun(Run), FMode(Mode) {
    if (!Run.StreamTarget && !Run.ArchiveName.empty()) {
      FArchivePath = platform::FoldFileNameCase(FPlatform.ExpandFileName(Run.ArchiveName));
      FArchiveExists = FPlatform.FileExists(Run.ArchiveName);
    }
  }

  // Files matching Mask in Folder (which ends with a separator, or is empty
  // for the current folder) and in every folder below it: each folder's
  // subfolders, with their whole subtrees, before its own files. Hidden
  // folders and folder links are never entered. One listing per folder
  // serves both, so that each entry is examined once.
  void CollectTree(const std::string& Folder, const std::string& Mask) {
    const std::vector<platform::TSearchRec> Entries = FPlatform.FindFiles(Folder + "*", platform::faAnyFile);
    for (const platform::TSearchRec& Entry : Entries)
      if (IsFolderToEnter(Entry)) CollectTree(FPlatform.ExpandFileName(Folder + Entry.Name) + platform::PathDelim, Mask);
    for (const platform::TSearchRec& Entry : Entries)
      if ((Entry.Attr & platform::faDirectory) == 0 && platform::MatchesMask(Entry.Name, Mask)) Add(Folder, Entry);
  }

  // The files (never folders) that Pattern names or matches.
  void CollectMatches(const std::string& Pattern) {
    const std::string Folder = platform::ExtractFilePath(Pattern);
    constexpr int AnyFileButFolder = platform::faAnyFile & ~platform::faDirectory;
    for (const platform::TSearchRec& Entry : FPlatform.FindFiles(Pattern, AnyFileButFolder)) Add(Folder, Entry);
  }

 private:
  static bool IsFolderToEnter(const platform::TSearchRec& Entry) {
    constexpr int NotEntered = platform::faHidden | platform::faSysFile | platform::faVolumeID;
    return (Entry.Attr & platform::faDirectory) != 0 && (Entry.Attr & NotEntered) == 0 && Entry.Name != "." &&
           Entry.Name != "..";
  }

  // Appends the file Entry of Folder unless it is listed already, is the
  // archive, or (incremental mode) has no archive mark.
  void Add(const std::string& Folder, const platform::TSearchRec& Entry) {
    std::string Candidate = platform::FoldFileNameCase(FPlatform.ExpandFileName(Folder + Entry.Name));
    if (FRun.FileListIndex.count(Candidate) != 0 || IsArchive(Candidate)) return;
    if (FMode == bmIncremental && (Entry.Attr & platform::faArchive) == 0) return;
    FRun.FileListIndex.insert(Candidate);
    FRun.FileList.push_back(std::move(Candidate));
  }

  // The archive being written is never stored into itself, however its name
  // was spelled: compared as a full path, and by file identity.
  bool IsArchive(const std::string& Candidate) const {
    if (FArchivePath.empty()) return false;
    return Candidate == FArchivePath || (FArchiveExists && FPlatform.SameFile(Candidate, FRun.ArchiveName));
  }

  platform::TPlatform& FPlatform;
  TBackupRun& FRun;
  TBackupMode FMode;
  std::string FArchivePath;  // empty when the archive is the caller's stream
  bool FArchiveExists = false;
};

}  // namespace

void TStovrane::CollectFiles(TBackupRun& Run, const std::string& Spec) {
  TFileSelection Selection(Platform(), Run, BackupMode());
  const std::string Line = platform::FoldFileNameCase(Spec);
  const std::size_t Marker = FindRecursionMarker(Line);
  if (Marker == std::string::npos) {
    Selection.CollectMatches(Line);
    return;
  }
  const std::string Root = platform::Trim(Line.substr(0, Marker));
  Selection.CollectTree(platform::ExtractFilePath(Root), platform::ExtractFileName(Root));
}

}  // namespace stovrane
