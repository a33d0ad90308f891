// stovrane test: reads every volume and expands every record, writing nothing.
#include <iostream>

#include "cli/archive_name.h"
#include "cli/commands.h"
#include "cli/text_format.h"

namespace stovrane::cli {

TExitStatus RunTest(const TTestOptions& Options, const TCommonOptions& Common) {
  const TArchiveName Archive = ArchiveForReading(Options.Archive);
  TSession Session(Common, std::cout, Archive);
  TStovrane& Stovrane = Session.Stovrane();

  Session.OnNewFile = [&](const std::string& Entry) {
    if (Entry != FileListEntryName) Session.ListFile(Entry);  // not the file-ID list's own entry
  };
  TArchiveTestResult Result;
  const TExitStatus Status = Session.Run("test", "", [&] {
    Result = Stovrane.TestArchive(Archive.ForComponent);
    if (!Result.Problem.empty())
      PrintError(Archive.Label + " is damaged: " + Result.Problem +
                 (Result.DamagedEntry.empty() ? "" : " (entry " + Result.DamagedEntry + ")"));
    return Result.Intact;
  });
  if (Status == esSuccess && !Common.Quiet)
    std::cout << Archive.Label << ": OK, " << Result.Entries << " files, " << FormatBytes(Stovrane.TotalSize())
              << std::endl;
  return Status;
}

}  // namespace stovrane::cli
