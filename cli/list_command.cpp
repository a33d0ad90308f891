// stovrane list: an archive's title, totals and file-ID list, as a table or JSON.
#include <iomanip>
#include <iostream>
#include <optional>

#include "cli/archive_name.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/text_format.h"

namespace stovrane::cli {

namespace {

struct TArchiveListing {
  std::string Title;
  std::int32_t FileCount = 0;
  std::int64_t TotalSize = 0;
  std::vector<std::string> FileIds;
};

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

void PrintTable(std::ostream& Out, const TArchiveName& Archive, const TArchiveListing& Listing) {
  Out << "Archive:    " << Archive.Label << '\n'
      << "Title:      " << Listing.Title << '\n'
      << "Files:      " << Listing.FileCount << '\n'
      << "Total size: " << FormatBytes(Listing.TotalSize) << " (" << Listing.TotalSize << " bytes)\n";
  if (Listing.FileIds.empty()) {
    if (Listing.FileCount > 0) Out << "No file list in this archive (it was made without --file-ids).\n";
    return;
  }
  Out << '\n' << std::left << std::setw(19) << "Date-time" << std::right << std::setw(14) << "Size" << "  Name\n";
  for (const std::string& Line : Listing.FileIds) {
    const TListedFile File = ListedFile(Line, ' ');
    Out << std::left << std::setw(19) << File.DateTime.value_or("?") << std::right << std::setw(14)
        << (File.Size ? std::to_string(*File.Size) : "?") << "  " << File.Name << '\n';
  }
}

void PrintJson(std::ostream& Out, const TArchiveName& Archive, const TArchiveListing& Listing) {
  Out << "{\"archive\":" << JsonString(Archive.Label) << ",\"title\":" << JsonString(Listing.Title)
      << ",\"file_count\":" << Listing.FileCount << ",\"total_size\":" << Listing.TotalSize << ",\"files\":[";
  const char* Separator = "";
  for (const std::string& Line : Listing.FileIds) {
    const TListedFile File = ListedFile(Line, 'T');
    Out << Separator << "{\"name\":" << JsonString(File.Name)
        << ",\"date_time\":" << (File.DateTime ? JsonString(*File.DateTime) : "null")
        << ",\"size\":" << (File.Size ? std::to_string(*File.Size) : "null") << "}";
    Separator = ",";
  }
  Out << "]}\n";
}

}  // namespace

TExitStatus RunList(const TListOptions& Options, const TCommonOptions& Common) {
  const TArchiveName Archive = ArchiveForReading(Options.Archive);
  TSession Session(Common, std::cout, Archive);
  TStovrane& Stovrane = Session.Stovrane();

  TArchiveListing Listing;
  const TExitStatus Status = Session.Run("list", "", [&] {
    Stovrane.GetArchiveInfo(Archive.ForComponent, &Listing.FileIds, Listing.Title);
    return Stovrane.ErrorCode() == ecNone || Stovrane.ErrorCode() == ecCompressionError;
  });
  if (Status != esSuccess) return Status;
  Listing.FileCount = Stovrane.FileCount();
  Listing.TotalSize = Stovrane.TotalSize();
  if (Options.Json)
    PrintJson(std::cout, Archive, Listing);
  else
    PrintTable(std::cout, Archive, Listing);
  std::cout << std::flush;
  // The component leaves a damaged file-ID list unreported and hands over what it could expand.
  if (Stovrane.ErrorCode() == ecCompressionError) {
    PrintError(ErrorText(ecCompressionError) + " in the file-ID list of " + Archive.Label + "; the list is incomplete");
    return esFailed;
  }
  return esSuccess;
}

}  // namespace stovrane::cli
