// Backup and Restore throughput and peak memory on a mixed tree, at every
// compression level, beside the peer tools timed as external commands.
#include <functional>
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

// One tool at one setting: how it packs the tree (run in Work, which holds
// "tree") and unpacks the archive into a folder, and where the tree lands.
struct TContender {
  std::string Tool;
  std::string Setting;
  std::string Program;    // must be on PATH; empty for the component itself
  std::string Extension;  // of the archive (zip adds ".zip" to a name without one)
  std::function<TMeasurement(const fs::path& Archive)> Pack;
  std::function<TMeasurement(const fs::path& Archive, const fs::path& Into)> Unpack;
  std::function<fs::path(const fs::path& Into)> Unpacked;
};

TContender Component(const fs::path& Tree, const std::string& Setting, TCompressionLevel Level, TCodec Codec) {
  return {Codec == cdZlib ? "stovrane" : "stovrane libdeflate", Setting, "", ".bck",
          [Tree, Level, Codec](const fs::path& Archive) {
            return MeasureInChild(
                [&] { return BackupToFile({Tree.string() + "/*.* /s"}, Archive.string(), Level, Codec); });
          },
          [Codec](const fs::path& Archive, const fs::path& Into) {
            return MeasureInChild([&] { return RestoreBelow(Archive.string(), Into.string(), Codec); });
          },
          // Stored names are full paths; they come back below the folder.
          [Tree](const fs::path& Into) { return Into / Tree.relative_path(); }};
}

TContender TarGzip(const fs::path& Work, const std::string& Level) {
  // Plain "tar -czf" uses gzip's default level, 6.
  const std::vector<std::string> Compress =
      Level == "-6" ? std::vector<std::string>{"-czf"} : std::vector<std::string>{"-I", "gzip " + Level, "-cf"};
  return {"tar+gzip", Level, "tar", ".tar.gz",
          [Work, Compress](const fs::path& Archive) {
            std::vector<std::string> Args{"tar"};
            Args.insert(Args.end(), Compress.begin(), Compress.end());
            Args.insert(Args.end(), {Archive.string(), "tree"});
            return MeasureCommand(Args, Work.string());
          },
          [](const fs::path& Archive, const fs::path& Into) {
            return MeasureCommand({"tar", "-xzf", Archive.string()}, Into.string());
          },
          [](const fs::path& Into) { return Into / "tree"; }};
}

TContender Zip(const fs::path& Work, const std::string& Level) {
  return {"zip", Level, "zip", ".zip",
          [Work, Level](const fs::path& Archive) {
            return MeasureCommand({"zip", "-q", "-r", Level, Archive.string(), "tree"}, Work.string());
          },
          [](const fs::path& Archive, const fs::path& Into) {
            return MeasureCommand({"unzip", "-q", Archive.string()}, Into.string());
          },
          [](const fs::path& Into) { return Into / "tree"; }};
}

std::string Percent(std::int64_t Part, std::int64_t Whole) {
  return Whole > 0 ? Fixed(100.0 * static_cast<double>(Part) / static_cast<double>(Whole), 1) : "-";
}

}  // namespace

void RunThroughput(const fs::path& Work, std::int64_t TreeBytes, int Repeat) {
  const fs::path Tree = Work / "tree";
  const TTreeSize Size = MakeMixedTree(Tree, TreeBytes);
  std::cout << "### Backup and Restore of a mixed tree\n\n"
            << Size.Files << " files, " << Fixed(static_cast<double>(Size.Bytes) / 1e6, 1)
            << " MB: half text-like, half incompressible. MB/s = input MB (10^6 bytes) per second; "
            << "peak = ru_maxrss of the process (peers: with gzip under tar). Archive = size in % of the input.\n\n";

  const std::vector<TContender> Contenders = {
      Component(Tree, "none (0)", clNone, cdZlib),
      Component(Tree, "fastest (1)", clFastest, cdZlib),
      Component(Tree, "default (6)", clDefault, cdZlib),
      Component(Tree, "max (9)", clMax, cdZlib),
      Component(Tree, "fastest (1)", clFastest, cdLibdeflate),
      Component(Tree, "default (6)", clDefault, cdLibdeflate),
      TarGzip(Work, "-1"),                       TarGzip(Work, "-6"),
      Zip(Work, "-1"),                           Zip(Work, "-6"),
  };
  TTable Table({"tool", "level", "archive %", "backup s", "backup MB/s", "backup peak MiB", "restore s",
                "restore MB/s", "restore peak MiB", "same files"});
  const fs::path Into = Work / "restored";
  for (const TContender& Contender : Contenders) {
    const fs::path Archive = Work / ("archive" + Contender.Extension);
    if (!Contender.Program.empty() && !ProgramAvailable(Contender.Program)) {
      Table.Add({Contender.Tool, Contender.Setting, "not installed"});
      continue;
    }
    const TMeasurement Pack = Repeated(
        Repeat, [&Archive] { fs::remove(Archive); }, [&Contender, &Archive] { return Contender.Pack(Archive); });
    const std::int64_t ArchiveBytes = fs::exists(Archive) ? static_cast<std::int64_t>(fs::file_size(Archive)) : 0;
    const auto EmptyInto = [&Into] {
      fs::remove_all(Into);
      fs::create_directories(Into);
    };
    const TMeasurement Unpack =
        Repeated(Repeat, EmptyInto, [&Contender, &Archive, &Into] { return Contender.Unpack(Archive, Into); });
    const bool Same = Pack.Ok && Unpack.Ok && SameFiles(Tree, Contender.Unpacked(Into));
    Table.Add({Contender.Tool, Contender.Setting, Percent(ArchiveBytes, Size.Bytes), Fixed(Pack.Seconds, 2),
               MBPerSecond(Size.Bytes, Pack.Seconds), MiB(Pack.PeakKiB), Fixed(Unpack.Seconds, 2),
               MBPerSecond(Size.Bytes, Unpack.Seconds), MiB(Unpack.PeakKiB), Same ? "yes" : "NO"});
    fs::remove(Archive);
    fs::remove_all(Into);
  }
  Table.Print(std::cout);
  fs::remove_all(Tree);
}

}  // namespace stovrane::bench
