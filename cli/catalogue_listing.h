// stovrane list of an archive with a catalogue: every file with its size and
// time, with -l also its mode, owner and link target (as tar -tv shows
// them), or as JSON.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/path_pattern.h"
#include "stovrane/backup.h"

namespace stovrane::cli {

struct TArchiveSummary {
  std::string Label;  // the archive as the user named it
  std::string Title;
  std::int32_t FileCount = 0;
  std::int64_t TotalSize = 0;
};

// "-rw-r--r--" for a file of mode 0644; "d" or "l" first for folders and links.
std::string ModeText(TCatalogueKind Kind, std::uint32_t Mode);
// Nanoseconds since 1970 UTC as local "2001-03-04 10:20:30", Separator between date and time.
std::string LocalTimeText(std::int64_t ModifiedNs, char Separator = ' ');

void PrintCatalogue(std::ostream& Out, const TArchiveSummary& Archive, const std::vector<TCatalogueEntry>& Entries,
                    const TPathPatterns& Patterns, bool Long, bool Json);

}  // namespace stovrane::cli
