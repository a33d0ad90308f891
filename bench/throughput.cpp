// Backup and Restore throughput and peak memory on a mixed tree, at every
// compression level and codec, beside tar+gzip and zip.
#include <iostream>
#include <string>

#include "bench/contenders.h"
#include "bench/sections.h"
#include "bench/table.h"
#include "bench/tree.h"

namespace stovrane::bench {

namespace fs = std::filesystem;

// Makes the tree once and races every contender on it, one table row each, then removes the tree.
void RunThroughput(const fs::path& Work, std::int64_t TreeBytes, int Repeat) {
  const fs::path Tree = Work / "tree";
  // The bytes actually made are the base for every rate and archive percentage below.
  const TTreeSize Size = MakeMixedTree(Tree, TreeBytes);
  std::cout << "### Backup and Restore of a mixed tree\n\n"
            << Size.Files << " files, " << Fixed(static_cast<double>(Size.Bytes) / 1e6, 1)
            << " MB: half text-like, half incompressible. MB/s = input MB (10^6 bytes) per second; "
            << "peak = ru_maxrss of the process (peers: with gzip under tar). Archive = size in % of the input.\n\n";

  // Six component settings (four zlib levels, libdeflate at fastest and default) and two levels
  // each of tar+gzip and zip.
  const std::vector<TContender> Contenders = {
      ComponentContender(Work, "none (0)", clNone, cdZlib),
      ComponentContender(Work, "fastest (1)", clFastest, cdZlib),
      ComponentContender(Work, "default (6)", clDefault, cdZlib),
      ComponentContender(Work, "max (9)", clMax, cdZlib),
      ComponentContender(Work, "fastest (1)", clFastest, cdLibdeflate),
      ComponentContender(Work, "default (6)", clDefault, cdLibdeflate),
      TarContender(Work, "tar+gzip", "-1", "gzip -1"),
      TarContender(Work, "tar+gzip", "-6", "gzip -6"),
      ZipContender(Work, "-1"),
      ZipContender(Work, "-6"),
  };
  TTable Table({"tool", "level", "archive %", "backup s", "backup MB/s", "backup peak MiB", "restore s", "restore MB/s",
                "restore peak MiB", "same files"});
  for (const TContender& Contender : Contenders) {
    // Qualified because the local variable named Race is already in scope within its own
    // initializer and would hide the function.
    const TRace Race = bench::Race(Contender, Work, Repeat);
    if (!Race.Installed) {
      // Only three cells; Print pads the rest of the row with empty ones.
      Table.Add({Contender.Tool, Contender.Setting, "not installed"});
      continue;
    }
    // Both directions are rated on the input size, and the archive size is shown as a percentage
    // of it.
    Table.Add({Contender.Tool, Contender.Setting, Percent(Race.ArchiveBytes, Size.Bytes), Fixed(Race.Pack.Seconds, 2),
               MBPerSecond(Size.Bytes, Race.Pack.Seconds), MiB(Race.Pack.PeakKiB), Fixed(Race.Unpack.Seconds, 2),
               MBPerSecond(Size.Bytes, Race.Unpack.Seconds), MiB(Race.Unpack.PeakKiB), Race.SameFiles ? "yes" : "NO"});
  }
  Table.Print(std::cout);
  fs::remove_all(Tree);
}

}  // namespace stovrane::bench
