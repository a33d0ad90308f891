// A file above 2 GiB is stored whole; the header's 32-bit total saturates
// while the file-ID line and the component's counters keep the real size.
// Run by CTest on its own, labelled "large".

#include <filesystem>
#include <fstream>
#include <string>

#include "stovrane/platform.h"
#include "support/archive_walker.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

constexpr std::int64_t LargeSize = (std::int64_t{1} << 31) + 4096 + 3;

// A sparse file of LargeSize bytes: zeros, then "END".
void CreateSparseFile(const std::string& Name) {
  std::filesystem::resize_file(Name, LargeSize - 3);
  std::ofstream Out(Name, std::ios::binary | std::ios::app);
  Out << "END";
  ASSERT_TRUE(Out.good()) << Name;
}

std::uint32_t FileCrc(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::string Buffer(1 << 20, '\0');
  std::uint32_t Crc = 0;
  while (In.read(Buffer.data(), static_cast<std::streamsize>(Buffer.size())) || In.gcount() > 0)
    Crc = Crc32(Buffer.substr(0, static_cast<std::size_t>(In.gcount())), Crc);
  return Crc;
}

TEST(LargeFile, StoredWholeAboveTwoGiB) {
  TempDir Dir;
  const std::string Big = Dir / "big.img";
  WriteFile(Big, "");
  CreateSparseFile(Big);
  TStovrane Stovrane;
  Stovrane.SaveFileID = true;
  Stovrane.CompressionLevel = clFastest;

  ASSERT_TRUE(Stovrane.Backup({Big}, Dir / "big.bck"));
  const TWalkedArchive Archive = WalkArchiveFile(Dir / "big.bck", false);
  EXPECT_EQ(Archive.TotalSize, 2147483647);
  EXPECT_TRUE(Archive.EndMarker);
  ASSERT_EQ(Archive.Entries.size(), 2u);
  const std::string Line =
      Big + "\t" + std::to_string(Stovrane.Platform().FileAge(Big)) + "=" + std::to_string(LargeSize) + "\r\n";
  EXPECT_EQ(Archive.Entries[0].DataSize, static_cast<std::int64_t>(Line.size()));
  EXPECT_EQ(Archive.Entries[0].DataCrc, Crc32(Line));
  EXPECT_EQ(Archive.Entries[1].DataSize, LargeSize);
  EXPECT_EQ(Archive.Entries[1].DataCrc, FileCrc(Big));
  EXPECT_EQ(Stovrane.TotalSize(), LargeSize + static_cast<std::int64_t>(Line.size()));
  EXPECT_EQ(Stovrane.BytesDone(), Stovrane.TotalSize());
}

}  // namespace
}  // namespace stovrane::test
