/*
 * Builds each contender as closures: packing and unpacking run either the component through
 * MeasureInChild or an external command through MeasureCommand in a given folder, and Unpacked
 * maps the unpack folder to where the tree must reappear. Race checks the programs, packs and
 * unpacks Repeat times, compares the result with Work/tree and cleans up.
 */
#include "bench/contenders.h"

#include "bench/operations.h"
#include "bench/tree.h"

namespace stovrane::bench {

namespace fs = std::filesystem;

TContender ComponentContender(const fs::path& Work, const std::string& Setting, TCompressionLevel Level, TCodec Codec) {
  const fs::path Tree = Work / "tree";
  // cdZlib is named "stovrane", and any other codec "stovrane libdeflate".
  return {Codec == cdZlib ? "stovrane" : "stovrane libdeflate",
          Setting,
          {},
          ".bck",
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

TContender TarContender(const fs::path& Work, const std::string& Tool, const std::string& Setting,
                        const std::string& Filter) {
  std::vector<std::string> Programs = {"tar"};
  // Only the first word of the filter is checked on PATH: "zstd -1 -T0" checks zstd.
  if (!Filter.empty()) Programs.push_back(Filter.substr(0, Filter.find(' ')));
  const auto WithFilter = [](const std::string& Program, std::vector<std::string> Args) {
    // "-I" and the whole filter go right after "tar": with "pigz -1", tar -cf A tree becomes tar
    // -I "pigz -1" -cf A tree.
    if (!Program.empty()) Args.insert(Args.begin() + 1, {"-I", Program});
    return Args;
  };
  return {Tool,
          Setting,
          Programs,
          ".tar",
          [Work, Filter, WithFilter](const fs::path& Archive) {
            // Runs in Work, so the archive stores "tree/…" names, which Unpacked expects below
            // Into.
            return MeasureCommand(WithFilter(Filter, {"tar", "-cf", Archive.string(), "tree"}), Work.string());
          },
          [Filter, WithFilter](const fs::path& Archive, const fs::path& Into) {
            return MeasureCommand(WithFilter(Filter, {"tar", "-xf", Archive.string()}), Into.string());
          },
          [](const fs::path& Into) { return Into / "tree"; }};
}

TContender ZipContender(const fs::path& Work, const std::string& Level) {
  return {"zip",
          Level,
          {"zip", "unzip"},
          ".zip",
          [Work, Level](const fs::path& Archive) {
            return MeasureCommand({"zip", "-q", "-r", Level, Archive.string(), "tree"}, Work.string());
          },
          [](const fs::path& Archive, const fs::path& Into) {
            return MeasureCommand({"unzip", "-q", Archive.string()}, Into.string());
          },
          [](const fs::path& Into) { return Into / "tree"; }};
}

TRace Race(const TContender& Contender, const fs::path& Work, int Repeat) {
  TRace Result;
  for (const std::string& Program : Contender.Programs)
    if (!ProgramAvailable(Program)) Result.Installed = false;
  if (!Result.Installed) return Result;
  const fs::path Archive = Work / ("archive" + Contender.Extension);
  const fs::path Into = Work / "unpacked";
  // Each pack starts with the archive removed; the archive the last pack leaves is the one that is
  // sized and unpacked.
  Result.Pack = Repeated(
      Repeat, [&Archive] { fs::remove(Archive); }, [&Contender, &Archive] { return Contender.Pack(Archive); });
  Result.ArchiveBytes = fs::exists(Archive) ? static_cast<std::int64_t>(fs::file_size(Archive)) : 0;
  const auto EmptyInto = [&Into] {
    fs::remove_all(Into);
    fs::create_directories(Into);
  };
  Result.Unpack =
      Repeated(Repeat, EmptyInto, [&Contender, &Archive, &Into] { return Contender.Unpack(Archive, Into); });
  // The trees are compared only when packing and unpacking both succeeded.
  Result.SameFiles = Result.Pack.Ok && Result.Unpack.Ok && SameFiles(Work / "tree", Contender.Unpacked(Into));
  fs::remove(Archive);
  fs::remove_all(Into);
  return Result;
}

}  // namespace stovrane::bench
