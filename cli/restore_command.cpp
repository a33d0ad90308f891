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

  if (Options.DryRun) {
    // Record the decision the restore mode made, then let nothing be written.
    Stovrane.OnRestoreFile = [&](TStovrane&, std::string& File, std::int32_t, bool& DoRestore) {
      Session.Report() << (DoRestore ? "would restore " : "would skip    ") << File << '\n';
      DoRestore = false;
    };
  } else {
    Stovrane.OnRestoreFile = [&](TStovrane&, std::string& File, std::int32_t, bool& DoRestore) {
      if (DoRestore) Session.ListFile(File);
    };
  }

  const TExitStatus Status = Session.Run("restore", "files restored so far stay; the last one may be incomplete",
                                         [&] { return Stovrane.Restore(Archive.ForComponent, Options.To); });
  if (Status == esSuccess && !Common.Quiet && !Options.DryRun)
    Session.Report() << "Restored " << Stovrane.FilesProcessed() << " of " << Stovrane.FileCount() << " files"
                     << (Options.To.empty() ? "" : " to " + Options.To) << std::endl;
  Session.Report() << std::flush;
  return Status;
}

}  // namespace stovrane::cli
