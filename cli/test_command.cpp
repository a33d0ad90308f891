// stovrane test: reads every volume and expands every record, writing nothing.
#include <iostream>

#include "cli/archive_name.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/text_format.h"
#include "cli/utf8_text.h"

namespace stovrane::cli {

namespace {

// Writes one JSON object on standard output. problem and damaged_entry are null when Problem is
// empty, and damaged_entry is an empty JSON string when there is a problem but no entry is named.
void PrintJson(const TArchiveName& Archive, const TArchiveTestResult& Result, std::int64_t TotalSize,
               TExitStatus Status) {
  std::cout << "{\"archive\":" << JsonString(Archive.Label) << ",\"intact\":" << (Result.Intact ? "true" : "false")
            << ",\"entries\":" << Result.Entries << ",\"total_size\":" << TotalSize
            << ",\"catalogue_checked\":" << (Result.CatalogueChecked ? "true" : "false")
            << ",\"problem\":" << (Result.Problem.empty() ? "null" : JsonString(Result.Problem))
            << ",\"damaged_entry\":" << (Result.Problem.empty() ? "null" : JsonString(Result.DamagedEntry))
            << ",\"exit_status\":" << Status << "}" << std::endl;
}

}  // namespace

TExitStatus RunTest(const TTestOptions& Options, const TCommonOptions& Common) {
  const TArchiveName Archive = ArchiveForReading(Options.Archive);
  // In JSON mode the session's own text goes to standard error, so standard output carries only
  // the object that PrintJson writes.
  TSession Session(Common, Common.Json ? std::cerr : std::cout, Archive);
  TStovrane& Stovrane = Session.Stovrane();

  Session.OnNewFile = [&](const std::string& Entry) {
    if (Entry != FileListEntryName) Session.ListFile(Entry);  // not the file-ID list's own entry
  };
  TArchiveTestResult Result;
  // Run is given the check as a lambda returning Result.Intact. Any reported problem is printed
  // first, for example "a.stv is damaged: bad checksum (entry b.txt)", and passed through
  // TerminalText so names cannot carry control characters.
  const TExitStatus Status = Session.Run("test", "", [&] {
    Result = Stovrane.TestArchive(Archive.ForComponent);
    if (!Result.Problem.empty())
      PrintError(TerminalText(Archive.Label + " is damaged: " + Result.Problem +
                              (Result.DamagedEntry.empty() ? "" : " (entry " + Result.DamagedEntry + ")")));
    return Result.Intact;
  });
  // The JSON object is printed whatever the status; the text summary only on success and when not
  // quiet.
  if (Common.Json)
    PrintJson(Archive, Result, Stovrane.TotalSize(), Status);
  else if (Status == esSuccess && !Common.Quiet)
    std::cout << TerminalText(Archive.Label) << ": OK, " << Result.Entries << " files, "
              << FormatBytes(Stovrane.TotalSize())
              << (Result.CatalogueChecked ? ", every file and volume matches the catalogue" : "") << std::endl;
  return Status;
}

}  // namespace stovrane::cli
