// stovrane list: an archive's title, totals and files, from its catalogue
// when it has one, otherwise from its file-ID list; as a table or JSON.
#include <iomanip>
#include <iostream>
#include <optional>

#include "cli/archive_name.h"
#include "cli/catalogue_listing.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/path_pattern.h"
#include "cli/text_format.h"
#include "cli/utf8_text.h"

namespace stovrane::cli {

namespace {

// A file-ID line of a damaged archive is shown as it is, without date or size.
struct TListedFile {
  std::string Name;
  std::optional<std::string> DateTime;
  std::optional<std::int64_t> Size;
};

TListedFile ListedFile(const std::string& Line, char DateTimeSeparator) {
  TFileIdEntry Entry;
  if (!ParseFileIdLine(Line, Entry)) return {Line, std::nullopt, std::nullopt};
  return {Entry.Path, FormatDosDateTime(Entry.DosDateTime, DateTimeSeparator), Entry.Size};
}

// Prints the listing while the file-ID list is read, one line at a time:
// the head once the header is known, then a row for each line.
class TListPrinter {
 public:
  TListPrinter(std::ostream& Out, const TArchiveName& Archive, bool Json, const TStovrane& Stovrane,
               const std::string& Title, const TPathPatterns& Patterns)
      : FOut(Out), FArchive(Archive), FJson(Json), FStovrane(Stovrane), FTitle(Title), FPatterns(Patterns) {}

  void Line(const std::string& Line) {
    if (!FStarted) Start();
    const TListedFile File = ListedFile(Line, FJson ? 'T' : ' ');
    if (!FPatterns.Empty() && !FPatterns.MatchesFileOrFolder(File.Name)) return;
    if (FRows++ == 0 && !FJson)
      FOut << '\n'
           << std::left << std::setw(19) << "Date-time" << std::right << std::setw(14) << "Size"
           << "  Name\n";
    if (FJson) {
      FOut << (FRows > 1 ? "," : "") << "{\"name\":" << JsonString(File.Name)
           << ",\"date_time\":" << (File.DateTime ? JsonString(*File.DateTime) : "null")
           << ",\"size\":" << (File.Size ? std::to_string(*File.Size) : "null") << "}";
    } else {
      FOut << std::left << std::setw(19) << File.DateTime.value_or("?") << std::right << std::setw(14)
           << (File.Size ? std::to_string(*File.Size) : "?") << "  " << TerminalText(File.Name) << '\n';
    }
  }

  void Finish() {
    if (!FStarted) Start();
    if (FJson)
      FOut << "]}\n";
    else if (FRows == 0 && FStovrane.FileCount() > 0)
      FOut << "No file list in this archive (it was made without --file-ids and without a catalogue).\n";
    FOut << std::flush;
  }

  bool Started() const { return FStarted; }

 private:
  void Start() {
    FStarted = true;
    const std::int32_t FileCount = FStovrane.FileCount();
    const std::int64_t TotalSize = FStovrane.TotalSize();
    if (FJson) {
      FOut << "{\"archive\":" << JsonString(FArchive.Label) << ",\"title\":" << JsonString(FTitle)
           << ",\"file_count\":" << FileCount << ",\"total_size\":" << TotalSize << ",\"files\":[";
    } else {
      FOut << "Archive:    " << TerminalText(FArchive.Label) << '\n'
           << "Title:      " << TerminalText(FTitle) << '\n'
           << "Files:      " << FileCount << '\n'
           << "Total size: " << FormatBytes(TotalSize) << " (" << TotalSize << " bytes)\n";
    }
  }

  std::ostream& FOut;
  const TArchiveName& FArchive;
  bool FJson;
  const TStovrane& FStovrane;
  const std::string& FTitle;
  const TPathPatterns& FPatterns;
  bool FStarted = false;
  std::int64_t FRows = 0;
};

}  // namespace

TExitStatus RunList(const TListOptions& Options, const TCommonOptions& Common) {
  const TArchiveName Archive = ArchiveForReading(Options.Archive);
  TSession Session(Common, std::cout, Archive);
  TStovrane& Stovrane = Session.Stovrane();

  std::string Title;
  TPathPatterns Patterns;
  for (const std::string& Pattern : Options.Patterns) Patterns.Add(Pattern);
  // An archive with a catalogue is listed from it alone, read from the end.
  std::vector<TCatalogueEntry> Entries;
  bool FromCatalogue = false;
  if (!Archive.IsStream) {
    const TExitStatus Status = Session.Run("list", "", [&] {
      FromCatalogue = Stovrane.ReadCatalogue(Archive.ForComponent, Entries, Title);
      return Stovrane.ErrorCode() == ecNone;
    });
    if (Status != esSuccess) return Status;
  }
  if (FromCatalogue) {
    PrintCatalogue(std::cout, {Archive.Label, Title, Stovrane.FileCount(), Stovrane.TotalSize()}, Entries, Patterns,
                   Options.Long, Common.Json);
    return esSuccess;
  }
  TListPrinter Printer(std::cout, Archive, Common.Json, Stovrane, Title, Patterns);
  const TExitStatus Status = Session.Run("list", "", [&] {
    Stovrane.ReadArchiveInfo(
        Archive.ForComponent, [&](const std::string& Line) { Printer.Line(Line); }, Title);
    return Stovrane.ErrorCode() == ecNone || Stovrane.ErrorCode() == ecCompressionError;
  });
  // A list damaged part way still closes what was printed; the error follows.
  if (Status == esSuccess || Printer.Started()) Printer.Finish();
  if (Status != esSuccess) return Status;
  // The component leaves a damaged file-ID list unreported and hands over what it could expand.
  if (Stovrane.ErrorCode() == ecCompressionError) {
    PrintError(ErrorText(ecCompressionError) + " in the file-ID list of " + Archive.Label + "; the list is incomplete");
    return esFailed;
  }
  return esSuccess;
}

}  // namespace stovrane::cli
