// Peak memory against file size: one sparse file of each size backed up
// and restored. The component holds one chunk buffer pair whatever the size.
#include <iostream>
#include <string>

#include "bench/measure.h"
#include "bench/operations.h"
#include "bench/sections.h"
#include "bench/table.h"
#include "bench/tree.h"

namespace stovrane::bench {

namespace fs = std::filesystem;

// The same archive and restore paths are reused for every size; each pass first makes the sparse
// folder, measures, and then deletes all three, so the next size starts from nothing and only one
// file's worth of disk is in use at a time.
void RunFlatMemory(const fs::path& Work, const std::vector<std::int64_t>& Sizes, int Repeat) {
  std::cout << "### Peak memory against file size\n\n"
            << "One sparse file (zeros) per row, backed up at fastest and restored (the restored file is "
            << "written out in full).\n\n";
  TTable Table({"file MiB", "backup s", "backup MB/s", "backup peak MiB", "restore s", "restore MB/s",
                "restore peak MiB", "same file"});
  const fs::path Folder = Work / "sparse";
  const fs::path Archive = Work / "sparse.bck";
  const fs::path Into = Work / "sparse-restored";
  for (const std::int64_t Size : Sizes) {
    fs::create_directories(Folder);
    MakeSparseFile(Folder / "big", Size);
    // Prepare does nothing here, so every repeat backs up into the same archive path.
    const TMeasurement Pack = Repeated(
        Repeat, [] {},
        [&] {
          return MeasureInChild(
              [&] { return BackupToFile({(Folder / "big").string()}, Archive.string(), clFastest, cdZlib); });
        });
    // The restore target is removed before each run, so every restore writes the whole file anew.
    const TMeasurement Unpack = Repeated(
        Repeat, [&Into] { fs::remove_all(Into); },
        [&] { return MeasureInChild([&] { return RestoreBelow(Archive.string(), Into.string(), cdZlib); }); });
    // With full paths restored, the copy sits below Into under Folder's path without its root: a
    // Work of /tmp/w gives /tmp/w/sparse-restored/tmp/w/sparse. The comparison is skipped when
    // either measurement failed.
    const bool Same = Pack.Ok && Unpack.Ok && SameFiles(Folder, Into / Folder.relative_path());
    // The size column divides by 1048576, so 67108864 bytes shows as 64, while the rates use
    // 10^6-byte MB.
    Table.Add({Fixed(static_cast<double>(Size) / 1048576.0, 0), Fixed(Pack.Seconds, 2), MBPerSecond(Size, Pack.Seconds),
               MiB(Pack.PeakKiB), Fixed(Unpack.Seconds, 2), MBPerSecond(Size, Unpack.Seconds), MiB(Unpack.PeakKiB),
               Same ? "yes" : "NO"});
    fs::remove_all(Folder);
    fs::remove(Archive);
    fs::remove_all(Into);
  }
  Table.Print(std::cout);
}

}  // namespace stovrane::bench
