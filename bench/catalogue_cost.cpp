// The catalogue's cost in backup time and archive size, and what it buys in
// listing time, on real files of this machine.
#include <iostream>

#include "bench/measure.h"
#include "bench/operations.h"
#include "bench/sections.h"
#include "bench/system_corpus.h"
#include "bench/table.h"

namespace stovrane::bench {

namespace fs = std::filesystem;

namespace {

// Percent change with one decimal: a Before of 2.0 s and an After of 2.5 s give "25.0", and a
// Before of zero or less gives "0.0" instead of dividing by it.
std::string Growth(double Before, double After) { return Fixed(Before > 0 ? 100.0 * (After - Before) / Before : 0, 1); }

}  // namespace

// Copies a corpus into Work/tree, then times Repeat backups without and with the catalogue, plus a
// listing from the catalogued archive, and prints the medians and what the catalogue costs.
void RunCatalogueCost(const fs::path& Work, std::int64_t CorpusBytes, int Repeat) {
  const fs::path Tree = Work / "tree";
  const TTreeSize Size = CopySystemCorpus(Tree, CorpusBytes);
  const std::vector<std::string> Specs = {Tree.string() + "/*.* /s"};
  const fs::path Plain = Work / "plain.bck";
  const fs::path Catalogued = Work / "catalogued.bck";
  std::vector<TMeasurement> Without, With, Listing;
  for (int Run = 0; Run < Repeat; ++Run) {
    // Both variants run in each round, so any drift in machine load falls on both of them alike.
    for (const bool Catalogue : {false, true}) {
      const fs::path& Archive = Catalogue ? Catalogued : Plain;
      // Each backup starts with no archive at that path.
      fs::remove(Archive);
      (Catalogue ? With : Without).push_back(MeasureInChild([&] {
        return BackupToFile(Specs, Archive.string(), clFastest, cdLibdeflate, Catalogue);
      }));
    }
    Listing.push_back(MeasureInChild([&] { return ListCatalogue(Catalogued.string(), Size.Files); }));
  }
  const TMeasurement Off = Median(std::move(Without));
  const TMeasurement On = Median(std::move(With));
  const TMeasurement List = Median(std::move(Listing));
  // These sizes are of the last round's archives, which stay on disk until the end.
  const auto PlainBytes = static_cast<std::int64_t>(fs::file_size(Plain));
  const auto CataloguedBytes = static_cast<std::int64_t>(fs::file_size(Catalogued));

  std::cout << "### What the catalogue costs\n\n"
            << Size.Files << " files, " << Fixed(static_cast<double>(Size.Bytes) / 1e6, 1)
            << " MB of this machine's own files; backup at fastest with libdeflate; median of " << Repeat
            << " interleaved runs.\n\n";
  TTable Table({"catalogue", "backup s", "backup CPU s", "backup peak MiB", "archive bytes", "list from the catalogue s", "ok"});
  Table.Add(
      {"without", Fixed(Off.Seconds, 2), Fixed(Off.CpuSeconds, 2), MiB(Off.PeakKiB), std::to_string(PlainBytes), "-", Off.Ok ? "yes" : "NO"});
  // A listing time only exists for the catalogued archive, so "ok" on this row needs both the
  // backup and the listing to succeed.
  Table.Add({"with", Fixed(On.Seconds, 2), Fixed(On.CpuSeconds, 2), MiB(On.PeakKiB), std::to_string(CataloguedBytes), Fixed(List.Seconds, 3),
             On.Ok && List.Ok ? "yes" : "NO"});
  Table.Print(std::cout);
  std::cout << "\nCost: " << Percent(CataloguedBytes - PlainBytes, PlainBytes) << " % of the archive, "
            << Growth(Off.Seconds, On.Seconds)
            << " % of the backup time, " << Growth(Off.CpuSeconds, On.CpuSeconds) << " % of its CPU time.\n\n";
  // The corpus and both archives are removed once the figures are printed.
  fs::remove_all(Tree);
  fs::remove(Plain);
  fs::remove(Catalogued);
}

}  // namespace stovrane::bench
