// File selection at scale: Backup of many empty files into a discarding
// stream, so that collecting, measuring and opening each file is what the
// time shows.
#include <iostream>
#include <string>

#include "bench/measure.h"
#include "bench/operations.h"
#include "bench/sections.h"
#include "bench/table.h"
#include "bench/tree.h"

namespace stovrane::bench {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t FilesPerFolder = 1000;

}  // namespace

void RunSelection(const fs::path& Work, const std::vector<std::int64_t>& Counts, int Repeat) {
  std::cout << "### File selection: Backup of many empty files into a discarding stream\n\n"
            << "Files in folders of " << FilesPerFolder << ", selected by one recursive line per group; "
            << "each run collects, measures and stores every file (entry and empty block).\n\n";
  TTable Table({"files", "seconds", "µs per file", "peak MiB", "completed"});
  // Group i holds the files that count i adds to count i-1, so that each
  // run selects groups 0..i and no file is made twice.
  const fs::path Root = Work / "many";
  std::vector<std::string> Specs;
  std::int64_t Made = 0;
  for (std::size_t Group = 0; Group < Counts.size(); ++Group) {
    const fs::path Folder = Root / NumberedName("g", static_cast<std::int64_t>(Group));
    MakeEmptyFiles(Folder, Counts[Group] - Made, FilesPerFolder);
    Made = Counts[Group];
    Specs.push_back(Folder.string() + "/*.* /s");
    const TMeasurement Run = Repeated(
        Repeat, [] {}, [&Specs, Made] { return MeasureInChild([&] { return BackupToNowhere(Specs, Made); }); });
    Table.Add({std::to_string(Made), Fixed(Run.Seconds, 2), Fixed(Run.Seconds * 1e6 / static_cast<double>(Made), 2),
               MiB(Run.PeakKiB), Run.Ok ? "yes" : "NO"});
  }
  Table.Print(std::cout);
  fs::remove_all(Root);
}

}  // namespace stovrane::bench
