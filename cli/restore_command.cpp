// stovrane restore: extracts an archive, or with --dry-run shows what it would do.
#include <iostream>

#include "cli/archive_name.h"
#include "cli/commands.h"

namespace stovrane::cli {

const std::map<std::string, TRestoreMode> RestoreModes = {{"all", rmAll},
                                                          {"no-overwrite", rmNoOverwrite},
                                                          {"newer", rmNewer},
                                                          {"existing", rmExisting},
                                                          {"existing-newer", rmExistingNewer}};

TExitStatus RunRestore(const TRestoreOptions& Options, const TCommonOptions& Common) {
  const TArchiveName Archive = ArchiveForReading(Options.Archive);
  TSession Session(Common, std::cout, Archive);
  TStovrane& Stovrane = Session.Stovrane();
  Stovrane.RestoreMode = RestoreModes.at(Options.Mode);
  Stovrane.RestoreFullPath = Options.FullPath;

  bool SomeNotRestored = false;
  if (Options.DryRun) {
    // Record the decision the restore mode made, then let nothing be written.
    Stovrane.OnRestoreFile = [&](TStovrane&, std::string& File, std::int32_t, bool& DoRestore) {
      Session.Report() << (DoRestore ? "would restore " : "would skip    ") << File << '\n';
      DoRestore = false;
    };
  } else {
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
      SomeNotRestored = true;
      Session.Note(File + " was not restored: " + Reason, "error: ");
    };
  }

  TExitStatus Status = Session.Run("restore", "files restored so far stay; the file in hand keeps its previous state",
                                   [&] { return Stovrane.Restore(Archive.ForComponent, Options.To); });
  if (Status == esSuccess && !Common.Quiet && !Options.DryRun)
    Session.Report() << "Restored " << Stovrane.FilesProcessed() << " of " << Stovrane.FileCount() << " files"
                     << (Options.To.empty() ? "" : " to " + Options.To) << std::endl;
  Session.Report() << std::flush;
  if (Status == esSuccess && SomeNotRestored) Status = esFailed;  // each is named above
  return Status;
}

}  // namespace stovrane::cli
