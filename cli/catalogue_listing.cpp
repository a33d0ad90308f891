/*
 * Prints a catalogue listing, either as one JSON object or as text lines followed by aligned rows.
 * PrintCatalogue filters the entries by the patterns and hands each remaining one to the JSON or
 * row printer. ModeText and LocalTimeText format the mode and time columns. With -l, the owner
 * column is measured over every entry first, so all rows share one width.
 */
#include "cli/catalogue_listing.h"

#include <algorithm>
#include <ctime>
#include <iomanip>

#include "cli/json_text.h"
#include "cli/text_format.h"
#include "cli/utf8_text.h"

namespace stovrane::cli {
namespace {

const char* KindName(TCatalogueKind Kind) {
  switch (Kind) {
    case ckFolder: return "folder";
    case ckSymlink: return "symlink";
    case ckFile: break;
  }
  // Reached for ckFile and for any value the switch does not name.
  return "file";
}

// An owner without a stored name is shown by its number.
std::string OwnerText(const std::string& Name, std::uint32_t Id) { return Name.empty() ? std::to_string(Id) : Name; }

void PrintJsonEntry(std::ostream& Out, const TCatalogueEntry& Entry) {
  // The JSON date puts "T" between date and time, and link_target is null for anything but a link.
  Out << "{\"name\":" << JsonString(Entry.Name) << ",\"date_time\":" << JsonString(LocalTimeText(Entry.ModifiedNs, 'T'))
      << ",\"size\":" << Entry.Length << ",\"type\":\"" << KindName(Entry.Kind) << "\",\"mode\":" << Entry.Mode
      << ",\"uid\":" << Entry.Uid << ",\"gid\":" << Entry.Gid << ",\"user\":" << JsonString(Entry.User)
      << ",\"group\":" << JsonString(Entry.Group) << ",\"mtime_ns\":" << Entry.ModifiedNs
      << ",\"link_target\":" << (Entry.Kind == ckSymlink ? JsonString(Entry.LinkTarget) : "null") << "}";
}

std::string OwnerColumn(const TCatalogueEntry& Entry) {
  return TerminalText(OwnerText(Entry.User, Entry.Uid) + "/" + OwnerText(Entry.Group, Entry.Gid));
}

// OwnerWidth: the owner column's width, so that -l rows line up under the head.
void PrintRow(std::ostream& Out, const TCatalogueEntry& Entry, bool Long, std::size_t OwnerWidth) {
  if (Long) {
    const std::string Owner = OwnerColumn(Entry);
    // OwnerWidth is at least this owner's width, so one space or more always follows it.
    Out << ModeText(Entry.Kind, Entry.Mode) << ' ' << Owner << std::string(OwnerWidth - DisplayWidth(Owner) + 1, ' ');
  }
  Out << std::left << std::setw(19) << LocalTimeText(Entry.ModifiedNs) << std::right << std::setw(14) << Entry.Length
      << "  " << TerminalText(Entry.Name);
  if (Long && Entry.Kind == ckSymlink) Out << " -> " << TerminalText(Entry.LinkTarget);
  Out << '\n';
}

}  // namespace

std::string ModeText(TCatalogueKind Kind, std::uint32_t Mode) {
  std::string Text = Kind == ckFolder ? "d" : Kind == ckSymlink ? "l" : "-";
  const char* Letters = "rwxrwxrwx";
  // Bit 0 tests 0400 (owner read) and bit 8 tests 0001. The special bits then overwrite the
  // execute letters: 04755 gives "-rwsr-xr-x" and 04644 gives "-rwSr--r--".
  for (int Bit = 0; Bit < 9; ++Bit) Text += (Mode & (0400u >> Bit)) ? Letters[Bit] : '-';
  if (Mode & 04000) Text[3] = Text[3] == 'x' ? 's' : 'S';
  if (Mode & 02000) Text[6] = Text[6] == 'x' ? 's' : 'S';
  if (Mode & 01000) Text[9] = Text[9] == 'x' ? 't' : 'T';
  return Text;
}

std::string LocalTimeText(std::int64_t ModifiedNs, char Separator) {
  std::int64_t Seconds = ModifiedNs / 1'000'000'000;
  // Division truncates toward zero, so a time before 1970 with a fractional second is moved down
  // one whole second: -1 ns becomes second -1, not 0.
  if (ModifiedNs % 1'000'000'000 < 0) --Seconds;
  const auto Time = static_cast<std::time_t>(Seconds);
  std::tm Local{};
  // A time that localtime_r cannot convert, or text that strftime cannot fit, prints as "?".
  if (localtime_r(&Time, &Local) == nullptr) return "?";
  char Text[64];
  const std::string Format = std::string("%Y-%m-%d") + Separator + "%H:%M:%S";
  return std::strftime(Text, sizeof Text, Format.c_str(), &Local) > 0 ? Text : "?";
}

void PrintCatalogue(std::ostream& Out, const TArchiveSummary& Archive, const std::vector<TCatalogueEntry>& Entries,
                    const TPathPatterns& Patterns, bool Long, bool Json) {
  if (Json) {
    Out << "{\"archive\":" << JsonString(Archive.Label) << ",\"title\":" << JsonString(Archive.Title)
        << ",\"file_count\":" << Archive.FileCount << ",\"total_size\":" << Archive.TotalSize
        << ",\"catalogue\":true,\"files\":[";
  } else {
    Out << "Archive:    " << TerminalText(Archive.Label) << '\n'
        << "Title:      " << TerminalText(Archive.Title) << '\n'
        << "Files:      " << Archive.FileCount << '\n'
        << "Total size: " << FormatBytes(Archive.TotalSize) << " (" << Archive.TotalSize << " bytes)\n";
  }
  const std::string OwnerHead = "Owner/group";
  std::size_t OwnerWidth = OwnerHead.size();
  // The width is taken over all entries, including those the patterns leave out below.
  if (Long)
    for (const TCatalogueEntry& Entry : Entries) OwnerWidth = std::max(OwnerWidth, DisplayWidth(OwnerColumn(Entry)));
  std::int64_t Rows = 0;
  for (const TCatalogueEntry& Entry : Entries) {
    if (!Patterns.Empty() && !Patterns.MatchesFileOrFolder(Entry.Name)) continue;
    if (Json) {
      // A comma goes before every entry but the first.
      Out << (Rows++ > 0 ? "," : "");
      PrintJsonEntry(Out, Entry);
      continue;
    }
    // The column head is printed only before the first matching row, so a listing with no match
    // shows only the archive lines.
    if (Rows++ == 0)
      Out << '\n'
          << (Long ? "Mode       " + OwnerHead + std::string(OwnerWidth - OwnerHead.size() + 1, ' ') : "") << std::left
          << std::setw(19) << "Date-time" << std::right << std::setw(14) << "Size"
          << "  Name\n";
    PrintRow(Out, Entry, Long, OwnerWidth);
  }
  if (Json) Out << "]}\n";
  Out << std::flush;
}

}  // namespace stovrane::cli
