// Restore with RestoreMetadata against hostile catalogues and a user who may
// not give files away: links from the archive are never followed by its
// later entries, and owners that cannot be set are named once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup/catalogue.h"
#include "support/archive_builder.h"
#include "support/faulty_platform.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

catalogue::TEntry Kept(TCatalogueKind Kind, const std::string& Name, const std::string& LinkTarget = "") {
  catalogue::TEntry Entry;
  Entry.Kind = Kind;
  Entry.Name = Name;
  Entry.Mode = Kind == ckFolder ? 0750 : 0777;
  Entry.ModifiedNs = 1'000'000'000'123;
  Entry.LinkTarget = LinkTarget;
  return Entry;
}

class RestoreMetadataTest : public ComponentTest {
 protected:
  RestoreMetadataTest() {
    Stovrane.SetPlatform(&Faults);
    Stovrane.RestoreMetadata = true;
    Stovrane.RestoreFullPath = true;
    Stovrane.OnFileNotRestored = [this](TStovrane&, const std::string& File, const std::string& Reason) {
      NotRestored.push_back(File + ": " + Reason);
    };
    fs::create_directories(Outside);
  }

  // An archive of no files whose catalogue lists Entries.
  void SaveArchive(const std::vector<catalogue::TEntry>& Entries) {
    TArchiveBytes Archive;
    Archive.Header("", 0, 0);
    catalogue::TLocator Locator;
    Locator.Volume = 1;
    Locator.Offset = Archive.Bytes().size();
    Locator.Date = SampleDosDate;
    const std::string Data = catalogue::Encode({catalogue::NewArchiveId(), {}, Entries}, Locator);
    Archive.Entry("FILE:LIST", SampleDosDate).Signature().RawChunk(Data).EndOfBlock().EndMarker();
    Archive.SaveTo(ArchiveName);
  }

  TFaultyPlatform Faults;
  const std::string ArchiveName = Dir / "hostile.bck";
  const std::string Dest = Dir / "dest";
  const std::string Outside = Dir / "outside";
  std::vector<std::string> NotRestored;
};

// A link the archive made is never a way out for its later folders and
// links; the first refusal ends the restore, as for a file.
TEST_F(RestoreMetadataTest, LaterEntriesAreNeverMadeThroughALinkFromTheArchive) {
  SaveArchive(
      {Kept(ckSymlink, "/src/d", Outside), Kept(ckFolder, "/src/d/made"), Kept(ckSymlink, "/src/d/planted", "x")});
  EXPECT_FALSE(Stovrane.Restore(ArchiveName, Dest));
  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadFile);
  EXPECT_EQ(fs::read_symlink(Dest + "/src/d"), Outside);
  EXPECT_TRUE(fs::is_empty(Outside)) << "nothing made through the link";
  ASSERT_EQ(NotRestored.size(), 1u);
  EXPECT_NE(NotRestored[0].find("/src/d/made: Cannot use folder"), std::string::npos) << NotRestored[0];
  EXPECT_NE(Stovrane.ErrorMessage().find("it is a link"), std::string::npos) << Stovrane.ErrorMessage();
}

// A link or folder name that would leave the restore folder is refused.
TEST_F(RestoreMetadataTest, NamesLeavingTheRestoreFolderAreRefused) {
  for (const catalogue::TEntry& Entry :
       {Kept(ckSymlink, "/src/../../escape", "x"), Kept(ckFolder, "/src/../../escape")}) {
    SCOPED_TRACE(Entry.Kind);
    NotRestored.clear();
    SaveArchive({Entry});
    EXPECT_FALSE(Stovrane.Restore(ArchiveName, Dest));
    EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadFile);
    ASSERT_EQ(NotRestored.size(), 1u);
    EXPECT_NE(NotRestored[0].find("no safe place"), std::string::npos) << NotRestored[0];
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir / "escape")));
  }
}

// Not permitted to give files away: the restore succeeds, modes and times
// are set all the same, and the warning comes once.
TEST_F(RestoreMetadataTest, OwnersThatCannotBeSetAreNamedOnce) {
  WriteFile(Dir / "src/a", "a");
  WriteFile(Dir / "src/b", "b");
  ASSERT_EQ(::chmod((Dir / "src/a").c_str(), 0604), 0);
  Stovrane.SetPlatform(nullptr);
  Stovrane.WriteCatalogue = true;
  ASSERT_TRUE(Stovrane.Backup({Dir / "src/* /s"}, ArchiveName)) << Stovrane.ErrorMessage();
  Stovrane.SetPlatform(&Faults);
  Faults.RefuseOwners = true;
  std::vector<std::string> Warnings;
  Stovrane.OnRestoreWarning = [&](TStovrane&, const std::string& File, const std::string& Warning) {
    Warnings.push_back(File + ": " + Warning);
  };
  EXPECT_TRUE(Stovrane.Restore(ArchiveName, Dest)) << Stovrane.ErrorMessage();
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_NE(Warnings[0].find("owners are not restored"), std::string::npos) << Warnings[0];
  struct stat Status {};
  ASSERT_EQ(::stat((Dest + Dir.Path().string() + "/src/a").c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 07777, 0604u);
}

}  // namespace
}  // namespace stovrane::test
