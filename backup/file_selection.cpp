// File selection: expands one file specification line (a name, a mask in the
// last component, optionally the recursion marker) into full file names
// appended to the backup run's file list.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backup/operation_runs.h"
#include "stovrane/backup.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"

namespace stovrane {
namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

// Receives a folder that cannot be listed and why; empty when such folders
// are not reported.
using TUnreadableFolderSink = std::function<void(const std::string& Folder, const std::string& Reason)>;

// The caller's say in the selection: hidden folders, its veto on each
// entry, and where passed-over folders are named. Empty functions: no veto,
// nothing named.
struct TSelectionRules {
  bool EnterHiddenFolders = false;
  // Assigned, links are kept as links (never followed, folder links and
  // links to nothing included) and each folder entered and link selected
  // is handed here instead of being passed over or stored as a file.
  std::function<void(const std::string& Path, TCatalogueKind Kind)> Keep;
  std::function<bool(const std::string& Path, bool IsFolder)> Select;
  std::function<void(const std::string& Folder, TPassedOver Kind)> PassedOver;
};

// One line's walk over the file system, appending what it selects.
class TFileSelection {
 public:
  TFileSelection(platform::TPlatform& Platform, TBackupRun& Run, TBackupMode Mode, TUnreadableFolderSink OnUnreadable,
                 TSelectionRules Rules)
      : FPlatform(Platform), FRun(Run), FMode(Mode), FOnUnreadable(std::move(OnUnreadable)), FRules(std::move(Rules)) {
    if (!Run.StreamTarget && !Run.ArchiveName.empty()) {
      FArchivePath = platform::FoldFileNameCase(FPlatform.ExpandFileName(Run.ArchiveName));
      FArchiveExists = FPlatform.FileExists(Run.ArchiveName);
    }
  }

  // Files matching Mask in Folder (which ends with a separator, or is empty
  // for the current folder) and in every folder below it: each folder's
  // subfolders, with their whole subtrees, before its own files. Folder
  // links are never entered, hidden folders only when the rules say so.
  // One listing per folder serves both, so that each entry is examined once.
  void CollectTree(const std::string& Folder, const std::string& Mask) {
    const std::vector<platform::TSearchRec> Entries = FPlatform.FindFiles(Folder + "*", Request(platform::faAnyFile));
    if (Entries.empty()) CheckReadable(Folder);
    for (const platform::TSearchRec& Entry : Entries) {
      if (!IsSubfolder(Entry) || IsKeptLink(Entry)) continue;
      const std::string Path = FPlatform.ExpandFileName(Folder + Entry.Name);
      if (IsFolderToEnter(Path, Entry)) {
        if (FRules.Keep) FRules.Keep(Path, ckFolder);
        CollectTree(Path + platform::PathDelim, Mask);
      }
    }
    for (const platform::TSearchRec& Entry : Entries)
      if ((Entry.Attr & platform::faDirectory) == 0 || IsKeptLink(Entry))
        if (platform::MatchesMask(Entry.Name, Mask)) Add(Folder, Entry);
  }

  // The folder a recursive line starts from, when folders are kept.
  void KeepRoot(const std::string& Folder) {
    std::string Path = FPlatform.ExpandFileName(Folder.empty() ? "." : Folder);
    if (Path.size() > 1 && Path.back() == platform::PathDelim) Path.pop_back();
    if (FRules.Keep && Path.size() > 1) FRules.Keep(Path, ckFolder);
  }

  // The files (never folders) that Pattern names or matches.
  void CollectMatches(const std::string& Pattern) {
    const std::string Folder = platform::ExtractFilePath(Pattern);
    constexpr int AnyFileButFolder = platform::faAnyFile & ~platform::faDirectory;
    const std::vector<platform::TSearchRec> Entries = FPlatform.FindFiles(Pattern, Request(AnyFileButFolder));
    if (Entries.empty() && platform::ExtractFileName(Pattern).find_first_of("*?") != std::string::npos)
      CheckReadable(Folder);
    for (const platform::TSearchRec& Entry : Entries) Add(Folder, Entry);
  }

  // Files the line matched, including those listed already or unchanged.
  int Matches() const { return FMatches; }

 private:
  // A search request that also finds links to nothing when links are kept.
  int Request(int AttrRequest) const { return FRules.Keep ? AttrRequest | platform::faSymLink : AttrRequest; }

  bool IsKeptLink(const platform::TSearchRec& Entry) const {
    return FRules.Keep && (Entry.Attr & platform::faSymLink) != 0;
  }

  static bool IsSubfolder(const platform::TSearchRec& Entry) {
    return (Entry.Attr & platform::faDirectory) != 0 && Entry.Name != "." && Entry.Name != "..";
  }

  // A folder link (reported as a system folder) or a hidden folder the
  // rules keep out is passed over and named; the caller's veto is silent.
  bool IsFolderToEnter(const std::string& Path, const platform::TSearchRec& Entry) const {
    if ((Entry.Attr & platform::faSysFile) != 0) return PassOver(Path, poFolderLink);
    if ((Entry.Attr & platform::faHidden) != 0 && !FRules.EnterHiddenFolders) return PassOver(Path, poHiddenFolder);
    return !FRules.Select || FRules.Select(Path, true);
  }

  bool PassOver(const std::string& Folder, TPassedOver Kind) const {
    if (FRules.PassedOver) FRules.PassedOver(Folder, Kind);
    return false;
  }

  // A search that found nothing may have met a folder it cannot list.
  void CheckReadable(const std::string& Folder) {
    if (!FOnUnreadable) return;
    const std::string Reason = FPlatform.FolderReadError(Folder);
    if (!Reason.empty()) FOnUnreadable(Folder.empty() ? "." : Folder, Reason);
  }

  // Appends the file Entry of Folder unless it is listed already, is the
  // archive, is a special file (passed over), or (incremental mode) has no
  // archive mark. A kept link is handed to the rules instead.
  void Add(const std::string& Folder, const platform::TSearchRec& Entry) {
    ++FMatches;
    std::string Candidate = platform::FoldFileNameCase(FPlatform.ExpandFileName(Folder + Entry.Name));
    if (FRun.FileListIndex.count(Candidate) != 0 || IsArchive(Candidate)) return;
    if (IsKeptLink(Entry)) {
      if (FRules.Select && !FRules.Select(Candidate, false)) return;
      FRun.FileListIndex.insert(Candidate);
      FRules.Keep(Candidate, ckSymlink);
      return;
    }
    if ((Entry.Attr & platform::faVolumeID) != 0) {
      PassOver(Candidate, poSpecialFile);
      return;
    }
    if (FMode == bmIncremental && (Entry.Attr & platform::faArchive) == 0) return;
    if (FRules.Select && !FRules.Select(Candidate, false)) return;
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
  TUnreadableFolderSink FOnUnreadable;
  TSelectionRules FRules;
  std::string FArchivePath;  // empty when the archive is the caller's stream
  bool FArchiveExists = false;
  int FMatches = 0;
};

}  // namespace

std::size_t FindRecursionMarker(const std::string& Spec) {
  // Windows paths never hold "/s", so there the first one is the marker.
  if constexpr (platform::PathDelim == '\\') {
    for (std::size_t At = Spec.find('/'); At != std::string::npos; At = Spec.find('/', At + 1))
      if (At + 1 < Spec.size() && (Spec[At + 1] == 's' || Spec[At + 1] == 'S')) return At;
    return std::string::npos;
  }
  for (std::size_t At = Spec.find('/', 1); At != std::string::npos; At = Spec.find('/', At + 1)) {
    const bool WordStart = IsBlank(Spec[At - 1]);
    const bool IsS = At + 1 < Spec.size() && (Spec[At + 1] == 's' || Spec[At + 1] == 'S');
    const bool WordEnd = At + 2 == Spec.size() || (At + 2 < Spec.size() && IsBlank(Spec[At + 2]));
    if (WordStart && IsS && WordEnd) return At;
  }
  return std::string::npos;
}

void TStovrane::CollectFiles(TBackupRun& Run, const std::string& Spec) {
  TUnreadableFolderSink OnUnreadable;
  if (ReportsSourceProblems())
    OnUnreadable = [this, &Run](const std::string& Folder, const std::string& Reason) {
      if (Run.UnreadableFolders.insert(Folder).second)
        ReportSourceProblem(Folder, spFolderUnreadable, "not searched: " + Reason);
    };
  TSelectionRules Rules;
  Rules.EnterHiddenFolders = EnterHiddenFolders;
  if (OnSelectEntry)
    Rules.Select = [this](const std::string& Path, bool IsFolder) {
      bool Select = true;
      OnSelectEntry(*this, Path, IsFolder, Select);
      return Select;
    };
  if (WriteCatalogue)
    Rules.Keep = [this, &Run](const std::string& Path, TCatalogueKind Kind) { KeepCatalogueEntry(Run, Path, Kind); };
  if (OnPassedOver)
    Rules.PassedOver = [this](const std::string& Folder, TPassedOver Kind) { OnPassedOver(*this, Folder, Kind); };
  TFileSelection Selection(Platform(), Run, BackupMode(), std::move(OnUnreadable), std::move(Rules));
  const std::string Line = platform::FoldFileNameCase(Spec);
  const std::size_t Marker = FindRecursionMarker(Line);
  if (Marker == std::string::npos) {
    Selection.CollectMatches(Line);
  } else {
    const std::string Root = platform::Trim(Line.substr(0, Marker));
    Selection.KeepRoot(platform::ExtractFilePath(Root));
    Selection.CollectTree(platform::ExtractFilePath(Root), platform::ExtractFileName(Root));
  }
  if (Selection.Matches() == 0 && ReportsSourceProblems() && !platform::Trim(Spec).empty())
    ReportSourceProblem(Spec, spNoMatch, "matches no file");
}

}  // namespace stovrane
