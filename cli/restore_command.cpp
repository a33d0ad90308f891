// stovrane restore: extracts an archive, or with --dry-run shows what it would do.
#include <iostream>
#include <map>

#include "cli/archive_name.h"
#include "cli/command_errors.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/path_pattern.h"
#include "cli/restore_placement.h"
#include "cli/utf8_text.h"
#include "stovrane/platform.h"

namespace stovrane::cli {

const std::map<std::string, TRestoreMode> RestoreModes = {{"all", rmAll},
                                                          {"no-overwrite", rmNoOverwrite},
                                                          {"newer", rmNewer},
                                                          {"existing", rmExisting},
                                                          {"existing-newer", rmExistingNewer}};

namespace {

TPlacement PlacementOf(const TRestoreOptions& Options) {
  if (Options.To.empty() && !Options.InPlace)
    throw EUsageError(
        "say where to restore: --to DIR restores below DIR with the stored folders (--flat without them), "
        "--in-place writes every file back to the path it was stored under, replacing what is there");
  return {Options.To, Options.InPlace, Options.Flat, Options.Strip};
}

// Which files of the archive the run writes, and under which name. Each
// entry is decided before its data is read: a file left out is passed over
// without being expanded.
class TRestoreChoice {
 public:
  TRestoreChoice(const TRestoreOptions& Options, const TPlacement& Placement)
      : FPlacement(Placement), FMode(RestoreModes.at(Options.Mode)) {
    for (const std::string& Pattern : Options.Patterns) FPatterns.Add(Pattern);
  }

  // Renames Filename to where it goes and clears DoRestore for a file left
  // out. With --flat, a second file for one name is the clash returned
  // (empty when none): "NAME would receive both A and B".
  std::string Decide(TStovrane& Stovrane, std::string& Filename, std::int32_t StoredDate, bool& DoRestore) {
    const std::string Stored = StoredPathOf(Filename, FPlacement);
    const std::optional<std::string> Placed = PlacedName(Filename, FPlacement);
    if (!Matches(Stored) || !Placed) {
      DoRestore = false;
      return "";
    }
    // The component decided on the name it chose; a file placed elsewhere
    // (--flat, --strip) is decided again for the name it goes to.
    if (*Placed != Filename)
      DoRestore = RestoreModeChooses(FMode, Stovrane.Platform().EntryStatus(*Placed, false), StoredDate);
    Filename = *Placed;
    if (!FPlacement.Flat || !DoRestore) return "";
    const auto [Earlier, New] = FFlatNames.emplace(Filename, Stored);
    return New ? "" : Filename + " would receive both " + Earlier->second + " and " + Stored;
  }

  // With patterns, an archive with a catalogue is read only where the
  // matching entries lie; the others are never visited.
  void ReadOnlyMatching(TStovrane& Stovrane) const {
    if (FPatterns.Empty()) return;
    Stovrane.OnChooseFromCatalogue = [this](TStovrane&, const TCatalogueEntry&, const std::string& Target,
                                            bool& Chosen) { Chosen = Matches(StoredPathOf(Target, FPlacement)); };
  }

 private:
  bool Matches(const std::string& Stored) const { return FPatterns.Empty() || FPatterns.MatchesFileOrFolder(Stored); }

  TPlacement FPlacement;
  TRestoreMode FMode;
  TPathPatterns FPatterns;
  std::map<std::string, std::string> FFlatNames;  // name written: stored path
};

// Reads the archive once without writing, to find two files that --flat
// would write to one name. Empty when there are none.
// Status: how the reading ended.
std::string FindFlatClash(const TCommonOptions& Common, const TArchiveName& Archive, const TRestoreOptions& Options,
                          const TPlacement& Placement, TExitStatus& Status) {
  TSession Session(Common, std::cerr, Archive);
  TStovrane& Stovrane = Session.Stovrane();
  Stovrane.RestoreMode = RestoreModes.at(Options.Mode);
  Stovrane.RestoreFullPath = true;
  TRestoreChoice Choice(Options, Placement);
  Choice.ReadOnlyMatching(Stovrane);
  std::string Clash;
  Stovrane.OnRestoreFile = [&](TStovrane& Sender, std::string& File, std::int32_t StoredDate, bool& DoRestore) {
    const std::string Found = Choice.Decide(Sender, File, StoredDate, DoRestore);
    if (Clash.empty()) Clash = Found;
    DoRestore = false;
  };
  Status = Session.Run("restore", "", [&] { return Stovrane.Restore(Archive.ForComponent, Options.To); });
  return Clash;
}

void PrintJsonSummary(const TStovrane& Stovrane, const TArchiveName& Archive, const TRestoreOptions& Options,
                      int NotRestored, TExitStatus Status) {
  std::cout << "{\"archive\":" << JsonString(Archive.Label)
            << ",\"target\":" << (Options.InPlace ? "null" : JsonString(Options.To))
            << ",\"files_restored\":" << (Options.DryRun ? 0 : Stovrane.FilesProcessed())
            << ",\"file_count\":" << Stovrane.FileCount() << ",\"files_not_restored\":" << NotRestored
            << ",\"dry_run\":" << (Options.DryRun ? "true" : "false") << ",\"exit_status\":" << Status << "}"
            << std::endl;
}

}  // namespace

TExitStatus RunRestore(const TRestoreOptions& Options, const TCommonOptions& Common) {
  const TPlacement Placement = PlacementOf(Options);
  const TArchiveName Archive = ArchiveForReading(Options.Archive);

  // A file archive is checked for a --flat clash before anything is written;
  // standard input can be read once only, so there the clash stops the run.
  if (Options.Flat && !Archive.IsStream) {
    TExitStatus Status = esSuccess;
    const std::string Clash = FindFlatClash(Common, Archive, Options, Placement, Status);
    if (Status != esSuccess) return Status;
    if (!Clash.empty()) {
      PrintError("--flat: " + Clash + "; nothing restored (without --flat the folders keep them apart)");
      return esFailed;
    }
  }

  TSession Session(Common, Common.Json ? std::cerr : std::cout, Archive);
  TStovrane& Stovrane = Session.Stovrane();
  Stovrane.RestoreMode = RestoreModes.at(Options.Mode);
  // The stored folders always: the choice drops them where asked.
  Stovrane.RestoreFullPath = true;
  // With a catalogue, links, folders, modes, owners and times come back too;
  // --flat keeps no folders, so there only the files come back.
  Stovrane.RestoreMetadata = !Options.Flat;
  Stovrane.OnRestoreWarning = [&](TStovrane&, const std::string& File, const std::string& Warning) {
    Session.Note(File + ": " + Warning, "warning: ");
  };
  TRestoreChoice Choice(Options, Placement);
  // A dry run names every file it would skip, so it reads them all.
  if (!Options.DryRun) Choice.ReadOnlyMatching(Stovrane);
  int NotRestored = 0;
  Stovrane.OnRestoreFile = [&](TStovrane& Sender, std::string& File, std::int32_t StoredDate, bool& DoRestore) {
    const std::string Clash = Choice.Decide(Sender, File, StoredDate, DoRestore);
    if (!Clash.empty()) {
      ++NotRestored;
      Session.Note("--flat: " + Clash + "; the restore stops here", "error: ");
      DoRestore = false;
      Sender.Abort();
    } else if (Options.DryRun) {
      // Record the decision, then let nothing be written.
      Session.Report() << (DoRestore ? "would restore " : "would skip    ") << TerminalText(File) << '\n';
      DoRestore = false;
    }
  };
  if (!Options.DryRun) {
    // A file is listed once whole under its name; earlier pieces of a file
    // spread over volumes are not counted yet.
    std::int32_t Listed = 0;
    Stovrane.OnFileRestored = [&, Listed](TStovrane& Sender, std::string& File,
                                          std::unique_ptr<platform::TFileStream>&) mutable {
      if (Sender.FilesProcessed() == Listed) return;
      Listed = Sender.FilesProcessed();
      Session.ListFile(File);
    };
    Stovrane.OnFileNotRestored = [&](TStovrane&, const std::string& File, const std::string& Reason) {
      ++NotRestored;
      Session.Note(File + " was not restored: " + Reason, "error: ");
    };
  }

  TExitStatus Status = Session.Run("restore", "files restored so far stay; the file in hand keeps its previous state",
                                   [&] { return Stovrane.Restore(Archive.ForComponent, Options.To); });
  if (Status == esSuccess && !Common.Quiet && !Common.Json && !Options.DryRun)
    Session.Report() << "Restored " << Stovrane.FilesProcessed() << " of " << Stovrane.FileCount() << " files"
                     << (Options.InPlace ? " to their stored paths" : " to " + TerminalText(Options.To)) << std::endl;
  Session.Report() << std::flush;
  if (NotRestored > 0) Status = esFailed;  // each is named above; a --flat clash stops the run
  if (Common.Json) PrintJsonSummary(Stovrane, Archive, Options, NotRestored, Status);
  return Status;
}

}  // namespace stovrane::cli
