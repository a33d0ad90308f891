// TestArchive against the catalogue: every file's bytes, name and date-time,
// every listed file present, every volume unaltered; a single flipped bit
// anywhere in an archive is reported, never passed as intact.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup/catalogue.h"
#include "backup/records.h"
#include "support/archive_walker.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

class CatalogueCheckTest : public ComponentTest {
 protected:
  // Raw chunks (random bytes) and compressed ones (text), a few files.
  std::vector<std::string> MakeSources(std::size_t Scale) {
    std::vector<std::string> Names;
    for (std::size_t Index = 0; Index < 4; ++Index) {
      const std::string Name = Dir / ("src/file " + std::to_string(Index) + (Index % 2 ? ".txt" : ".bin"));
      WriteFile(Name, Index % 2 ? TextBytes(Scale * (Index + 1)) : RandomBytes(Scale * (Index + 1), Index + 1));
      Names.push_back(Name);
    }
    return Names;
  }

  std::string BackUp(std::size_t Scale, bool WithCatalogue = true) {
    const std::string Archive = Dir / "a.bck";
    Stovrane.WriteCatalogue = WithCatalogue;
    EXPECT_TRUE(Stovrane.Backup(MakeSources(Scale), Archive)) << Stovrane.ErrorMessage();
    return Archive;
  }

  // Out holds exactly the source files, with their contents.
  bool RestoredAsSource(const std::string& Out) {
    std::size_t Count = 0;
    for (const auto& File : std::filesystem::directory_iterator(Out)) {
      ++Count;
      const std::string Source = Dir / ("src/" + File.path().filename().string());
      if (!std::filesystem::exists(Source) || ReadFile(Source) != ReadFile(File.path().string())) return false;
    }
    return Count == 4;
  }

  catalogue::TCatalogue CatalogueOf(const std::string& Archive) {
    return catalogue::Decode(WalkArchiveFile(Archive).Entries.back().Data);
  }
};

TEST_F(CatalogueCheckTest, IntactArchiveIsCheckedAgainstItsCatalogue) {
  const std::string Archive = BackUp(20000);
  TArchiveTestResult Result = Stovrane.TestArchive(Archive);
  EXPECT_TRUE(Result.Intact) << Result.Problem;
  EXPECT_TRUE(Result.CatalogueChecked);
  EXPECT_EQ(Result.Entries, 4);

  BackUp(20000, false);
  Result = Stovrane.TestArchive(Archive);
  EXPECT_TRUE(Result.Intact) << Result.Problem;
  EXPECT_FALSE(Result.CatalogueChecked);
}

// An entry cut out whole leaves an archive that walks cleanly; the catalogue
// still names the file.
TEST_F(CatalogueCheckTest, FileListedButMissingIsNamed) {
  const std::string Archive = BackUp(20000);
  const catalogue::TCatalogue Catalogue = CatalogueOf(Archive);
  const std::string Bytes = ReadFile(Archive);
  const catalogue::TEntry& Second = Catalogue.Entries[1];
  const catalogue::TEntry& Third = Catalogue.Entries[2];
  WriteFile(Archive, Bytes.substr(0, Second.Offset) + Bytes.substr(Third.Offset));

  const TArchiveTestResult Result = Stovrane.TestArchive(Archive);
  EXPECT_FALSE(Result.Intact);
  EXPECT_EQ(Result.DamagedEntry, Third.Name) << Result.Problem;
  EXPECT_NE(Result.Problem.find("catalogue lists \"" + Second.Name + "\" here"), std::string::npos) << Result.Problem;
  EXPECT_EQ(Stovrane.ErrorCode(), ecInvalidArchiveType);
}

// A changed title is no file's bytes: the volume's checksum names it.
TEST_F(CatalogueCheckTest, AlteredVolumeIsNamed) {
  Stovrane.BackupTitle = "Monday";
  const std::string Archive = BackUp(20000);
  std::string Bytes = ReadFile(Archive);
  Bytes[4] = 'F';
  WriteFile(Archive, Bytes);
  const TArchiveTestResult Result = Stovrane.TestArchive(Archive);
  EXPECT_FALSE(Result.Intact);
  EXPECT_NE(Result.Problem.find(Archive + ": the volume differs"), std::string::npos) << Result.Problem;
}

// Several hundred single-bit flips spread over a few-MB archive, and every
// byte of the names and of the catalogue's entry: TestArchive reports each
// one, and Restore either reports it or gives back exactly the source files
// (a flip in the title changes no file).
TEST_F(CatalogueCheckTest, RestoreChecksEachFileBeforeItReplacesOne) {
  const std::string Archive = BackUp(20000);
  const catalogue::TCatalogue Catalogue = CatalogueOf(Archive);
  const catalogue::TEntry& Random = Catalogue.Entries[2];  // a ".bin": chunks stored raw
  std::string Bytes = ReadFile(Archive);
  Bytes[Random.Offset + 4 + Random.Name.size() + 4 + 4 + 4 + 10] ^= 0x10;
  WriteFile(Archive, Bytes);
  const std::string Out = Dir / "out";
  const std::string Earlier = PathIn(Out, std::filesystem::path(Random.Name).filename().string());
  WriteFile(Earlier, "the earlier file");

  EXPECT_FALSE(Stovrane.Restore(Archive, Out));
  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadFile);
  EXPECT_NE(Stovrane.ErrorMessage().find("Cannot restore \"" + Earlier + "\": its 60000 bytes do not match"),
            std::string::npos)
      << Stovrane.ErrorMessage();
  EXPECT_EQ(ReadFile(Earlier), "the earlier file");
  EXPECT_EQ(Stovrane.FilesProcessed(), 2);
}

// A spanned archive (its catalogue read first from the last volume) and a
// stream (its catalogue checked once it has come, at the end): a flipped bit
// in a raw chunk is reported with the file's name and code 1.
TEST_F(CatalogueCheckTest, SpannedAndStreamedRestoresNameADamagedFile) {
  struct TCase {
    const char* Label;
    std::int32_t MaxSize;
    bool FromStream;
  };
  for (const TCase& Case : {TCase{"spanned", 20000, false}, TCase{"stream", 0, true}}) {
    SCOPED_TRACE(Case.Label);
    std::filesystem::remove_all(Dir.Path());
    Stovrane.MaxSize = Case.MaxSize;
    const std::string Archive = BackUp(20000);
    std::vector<TCatalogueEntry> Entries;
    std::string Title;
    ASSERT_TRUE(Stovrane.ReadCatalogue(Archive, Entries, Title)) << Stovrane.ErrorMessage();
    const TCatalogueEntry& Random = Entries[2];  // a ".bin": chunks stored raw
    ASSERT_EQ(Random.Volume > 1, Case.MaxSize != 0) << "the file lies in a later volume";
    const std::string Volume =
        Random.Volume == 1 ? Archive
                           : records::VolumeName(Archive, records::VolumeDigits(static_cast<int>(Random.Volume)));
    std::string Bytes = ReadFile(Volume);
    Bytes[Random.Offset + 4 + Random.Name.size() + 4 + 4 + 4 + 10] ^= 0x10;
    WriteFile(Volume, Bytes);
    std::vector<std::string> NotRestored;
    Stovrane.OnFileNotRestored = [&](TStovrane&, const std::string& File, const std::string& Reason) {
      NotRestored.push_back(File + ": " + Reason);
    };

    std::ifstream In(Archive, std::ios::binary);
    Stovrane.InStream = &In;
    EXPECT_FALSE(Stovrane.Restore(Case.FromStream ? StreamArchiveName : Archive, Dir / "out"));
    EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadFile);
    const std::string Name = std::filesystem::path(Random.Name).filename().string();
    EXPECT_NE(Stovrane.ErrorMessage().find(Name), std::string::npos) << Stovrane.ErrorMessage();
    ASSERT_EQ(NotRestored.size(), 1u);
    EXPECT_NE(NotRestored[0].find("do not match the catalogue"), std::string::npos) << NotRestored[0];
  }
}

// Volumes left over from a longer archive of the same name are not its end:
// the catalogue is the new archive's, and the restore checks against it.
TEST_F(CatalogueCheckTest, VolumesLeftFromALongerArchiveAreNotTakenForItsEnd) {
  Stovrane.MaxSize = 20000;
  const std::string Archive = BackUp(20000);
  const std::string Leftover = records::VolumeName(Archive, records::VolumeDigits(4));
  ASSERT_TRUE(std::filesystem::exists(Leftover));
  Stovrane.WriteCatalogue = true;
  ASSERT_TRUE(Stovrane.Backup({Dir / "src/file 0.bin"}, Archive)) << Stovrane.ErrorMessage();
  ASSERT_TRUE(std::filesystem::exists(Leftover));

  std::vector<TCatalogueEntry> Entries;
  std::string Title;
  ASSERT_TRUE(Stovrane.ReadCatalogue(Archive, Entries, Title)) << Stovrane.ErrorMessage();
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0].Name, Dir / "src/file 0.bin");
  EXPECT_TRUE(Stovrane.Restore(Archive, Dir / "out")) << Stovrane.ErrorMessage();
  EXPECT_EQ(ReadFile(Dir / "out/file 0.bin"), ReadFile(Dir / "src/file 0.bin"));
}

TEST_F(CatalogueCheckTest, EveryFlippedBitIsReported) {
  const std::string Archive = BackUp(500000);
  const std::string Bytes = ReadFile(Archive);
  ASSERT_GT(Bytes.size(), 2'000'000u);
  const catalogue::TCatalogue Catalogue = CatalogueOf(Archive);
  std::vector<std::size_t> Offsets;
  for (std::size_t Offset = 0; Offset < Bytes.size(); Offset += Bytes.size() / 300 + 1) Offsets.push_back(Offset);
  for (const catalogue::TEntry& Entry : Catalogue.Entries)
    for (std::size_t Index = 0; Index < 8 + Entry.Name.size(); ++Index) Offsets.push_back(Entry.Offset + Index);
  for (std::size_t Offset = Catalogue.Volumes[0].Length; Offset < Bytes.size(); Offset += 3) Offsets.push_back(Offset);

  const std::string Damaged = Dir / "damaged.bck";
  const std::string Out = Dir / "out";
  int Silent = 0;
  int WrongRestores = 0;
  for (std::size_t Index = 0; Index < Offsets.size(); ++Index) {
    std::string Flipped = Bytes;
    Flipped[Offsets[Index]] = static_cast<char>(Flipped[Offsets[Index]] ^ (1 << (Index % 8)));
    WriteFile(Damaged, Flipped);
    const TArchiveTestResult Result = Stovrane.TestArchive(Damaged);
    if (Result.Intact || Result.Problem.empty()) {
      ++Silent;
      ADD_FAILURE() << "a flip at offset " << Offsets[Index] << " passed as intact";
    }
    std::filesystem::remove_all(Out);
    bool Restored = false;
    try {
      Restored = Stovrane.Restore(Damaged, Out);
    } catch (const EStovraneError&) {
      // Damage where a record is due leaves Restore as an exception: reported.
    }
    if (Restored && !RestoredAsSource(Out)) {
      ++WrongRestores;
      ADD_FAILURE() << "a flip at offset " << Offsets[Index] << " restored wrong files without a report";
    }
  }
  EXPECT_EQ(Silent, 0) << "of " << Offsets.size() << " flips";
  EXPECT_EQ(WrongRestores, 0) << "of " << Offsets.size() << " flips";
}

}  // namespace
}  // namespace stovrane::test
