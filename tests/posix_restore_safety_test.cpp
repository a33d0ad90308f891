// Restore against hostile targets and hostile ends: links and hard links in
// the target tree, the archive's own names, a full disk, a cancel, and what
// a handler sees of a restored file.

#include <filesystem>
#include <map>

#include "stovrane/platform.h"
#include "support/archive_builder.h"
#include "support/error_checks.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/small_disk.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

std::int32_t DateOf(const std::string& File) { return platform::TPlatform::Default().FileAge(File); }

void SetDate(const std::string& File, std::int32_t DosDateTime) {
  auto Stream = platform::TPlatform::Default().OpenWrite(File);
  ASSERT_TRUE(Stream->SetDate(DosDateTime)) << File;
  Stream->Close();
}

// Every entry below Folder: a link as "link to" its target, a folder as
// "folder", a file as its contents.
std::map<std::string, std::string> TreeOf(const fs::path& Folder) {
  std::map<std::string, std::string> Tree;
  for (auto It = fs::recursive_directory_iterator(Folder); It != fs::recursive_directory_iterator(); ++It) {
    const std::string Name = fs::relative(It->path(), Folder).string();
    if (It->is_symlink()) {
      Tree[Name] = "link to " + fs::read_symlink(It->path()).string();
      It.disable_recursion_pending();
    } else if (It->is_directory()) {
      Tree[Name] = "folder";
    } else {
      Tree[Name] = ReadFile(It->path().string());
    }
  }
  return Tree;
}

class RestoreSafetyTest : public ComponentTest {
 protected:
  RestoreSafetyTest() {
    Stovrane.SetPlatform(&Faults);
    Stovrane.OnFileNotRestored = [this](TStovrane&, const std::string& File, const std::string& Reason) {
      NotRestored.push_back(File + ": " + Reason);
    };
  }

  TFaultyPlatform Faults;
  const std::string Dest = Dir / "dest";
  const std::string Outside = Dir / "outside";
  const std::int32_t FA = DosDate(2010, 6, 15, 12, 0, 0);
  std::vector<std::string> NotRestored;
};

// ---- Hostile targets ----

// Where the stored file goes: to its stored name below dest, to dest by its
// file name, or below dest with its stored folders.
enum TPlacement { ToStoredName, ToFolder, ToFolderFullPath };

// Outcomes for the three placements, in that order: R the target becomes
// the restored file; W written at the place a folder link of the user's own
// leads to (outside/a.txt); E refused with code 1 and nothing changes.
struct THostileCase : TNamedCase {
  const char* Relative;  // the target below dest
  std::function<void(const std::string& Dest, const std::string& Outside)> Arrange;
  const char* Outcomes;
};

class HostileTargetTest : public RestoreSafetyTest, public ::testing::WithParamInterface<THostileCase> {};

TEST_P(HostileTargetTest, NothingOutsideTheTargetChanges) {
  const THostileCase& Case = GetParam();
  for (const TPlacement Placement : {ToStoredName, ToFolder, ToFolderFullPath}) {
    SCOPED_TRACE("placement " + std::to_string(Placement));
    fs::remove_all(Dest);
    fs::remove_all(Outside);
    fs::create_directories(Dest);
    WriteFile(Outside + "/victim.txt", "victim");
    Case.Arrange(Dest, Outside);
    const std::string Archive = Dest + "/x.bck";
    const std::string Stored = Placement == ToStoredName ? Dest + "/" + Case.Relative
                               : Placement == ToFolder   ? std::string("/elsewhere/") + Case.Relative
                                                         : std::string("/") + Case.Relative;
    TArchiveBytes().Header("", 8, 1).File(Stored, FA, "archived").EndMarker().SaveTo(Archive);
    const auto Before = TreeOf(Dir.Path());
    NotRestored.clear();
    Host.Errors.clear();

    Stovrane.RestoreFullPath = Placement == ToFolderFullPath;
    const char Outcome = Case.Outcomes[Placement];
    EXPECT_EQ(Stovrane.Restore(Archive, Placement == ToStoredName ? "" : Dest), Outcome != 'E');

    auto Expected = Before;
    const std::string Target = Placement == ToFolder ? fs::path(Case.Relative).filename().string() : Case.Relative;
    if (Outcome == 'R') Expected["dest/" + Target] = "archived";
    if (Outcome == 'W') Expected["outside/a.txt"] = "archived";
    EXPECT_EQ(TreeOf(Dir.Path()), Expected);
    EXPECT_EQ(Stovrane.ErrorCode(), Outcome == 'E' ? 1 : 0);
    EXPECT_EQ(NotRestored.size(), Outcome == 'E' ? 1u : 0u);
    if (Outcome == 'R') {
      EXPECT_EQ(DateOf(Dest + "/" + Target), FA);
    }
    ExpectReleased(Faults, Stovrane);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, HostileTargetTest,
    ::testing::Values(
        THostileCase{
            "SymlinkToAFileOutside", "a.txt",
            [](const std::string& D, const std::string& O) { fs::create_symlink(O + "/victim.txt", D + "/a.txt"); },
            "RRR"},
        THostileCase{
            "DanglingSymlink", "a.txt",
            [](const std::string& D, const std::string& O) { fs::create_symlink(O + "/new.txt", D + "/a.txt"); },
            "RRR"},
        THostileCase{
            "HardLinkToAFileOutside", "a.txt",
            [](const std::string& D, const std::string& O) { fs::create_hard_link(O + "/victim.txt", D + "/a.txt"); },
            "RRR"},
        // To the stored name the folders are the user's own and are followed;
        // below a restore folder a folder link is never followed.
        THostileCase{"FolderLinkOnTheWay", "sub/a.txt",
                     [](const std::string& D, const std::string& O) { fs::create_directory_symlink(O, D + "/sub"); },
                     "WRE"},
        THostileCase{"TheArchiveItself", "x.bck", [](const std::string&, const std::string&) {}, "EEE"},
        THostileCase{"ALaterVolume", "x.002",
                     [](const std::string& D, const std::string&) { WriteFile(D + "/x.002", "volume 2"); }, "EEE"},
        THostileCase{"AFolder", "a.txt",
                     [](const std::string& D, const std::string&) { fs::create_directory(D + "/a.txt"); }, "EEE"}),
    CaseName());

// A handler that moves the target elsewhere below the restore folder (as
// the command line's --strip does) gets the same protection from links.
TEST_F(RestoreSafetyTest, RenamedTargetBelowTheRestoreFolderFollowsNoLink) {
  fs::create_directories(Dest);
  fs::create_directories(Outside);
  fs::create_directory_symlink(Outside, Dest + "/sub");
  const std::string Archive = Dir / "x.bck";
  TArchiveBytes().Header("", 8, 1).File("/top/sub/a.txt", FA, "archived").EndMarker().SaveTo(Archive);
  Stovrane.RestoreFullPath = true;
  Stovrane.OnRestoreFile = [this](TStovrane&, std::string& FileName, std::int32_t, bool&) {
    FileName = Dest + "/sub/a.txt";  // "top/" stripped
  };
  EXPECT_FALSE(Stovrane.Restore(Archive, Dest));
  EXPECT_EQ(Stovrane.ErrorCode(), 1);
  EXPECT_EQ(NotRestored.size(), 1u);
  EXPECT_FALSE(fs::exists(Outside + "/a.txt"));
  ExpectReleased(Faults, Stovrane);
}

TEST_F(RestoreSafetyTest, DanglingLinkCountsAsAnExistingTargetWithItsOwnDate) {
  const std::string Target = Dest + "/a.txt";
  const std::string Archive = Dir / "x.bck";
  TArchiveBytes().Header("", 8, 1).File(Target, FA, "archived").EndMarker().SaveTo(Archive);
  // The link is made now, so it is newer than the stored file: R restored, K kept.
  const char* const Outcomes = "RKKRK";
  for (int Mode = rmAll; Mode <= rmExistingNewer; ++Mode) {
    SCOPED_TRACE("mode " + std::to_string(Mode));
    fs::remove_all(Dest);
    fs::create_directories(Dest);
    fs::create_symlink(Outside + "/new.txt", Target);
    Stovrane.RestoreMode = static_cast<TRestoreMode>(Mode);
    EXPECT_TRUE(Stovrane.Restore(Archive, ""));
    EXPECT_FALSE(fs::exists(Outside)) << "nothing is made where the link points";
    EXPECT_EQ(fs::is_symlink(Target), Outcomes[Mode] == 'K');
    if (Outcomes[Mode] == 'R') {
      EXPECT_EQ(ReadFile(Target), "archived");
    }
  }
}

TEST_F(RestoreSafetyTest, RestoreFolderItselfMayBeALink) {
  fs::create_directories(Outside);
  fs::create_directory_symlink(Outside, Dest);
  const std::string Archive = Dir / "x.bck";
  TArchiveBytes().Header("", 8, 1).File("/data/sub/a.txt", FA, "archived").EndMarker().SaveTo(Archive);
  Stovrane.RestoreFullPath = true;
  EXPECT_TRUE(Stovrane.Restore(Archive, Dest));
  EXPECT_EQ(ReadFile(Outside + "/data/sub/a.txt"), "archived");
}

TEST_F(RestoreSafetyTest, ReplacedFileKeepsItsPermissions) {
  const std::string Target = Dir / "private.txt";
  const std::string Archive = Dir / "x.bck";
  TArchiveBytes().Header("", 8, 1).File(Target, FA, "archived").EndMarker().SaveTo(Archive);
  WriteFile(Target, "previous");
  fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(ReadFile(Target), "archived");
  EXPECT_EQ(fs::status(Target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// ---- What a handler sees ----

TEST_F(RestoreSafetyTest, OnFileRestoredFindsEveryByteUnderTheTargetsName) {
  const std::string Target = Dir / "a.txt";
  const std::string Data = TextBytes(300000);
  const std::string Archive = Dir / "x.bck";
  TArchiveBytes().Header("", 300000, 1).File(Target, FA, Data).EndMarker().SaveTo(Archive);
  WriteFile(Target, "previous");
  std::string SeenByName;
  std::string StreamName;
  Stovrane.OnFileRestored = [&](TStovrane&, std::string& Filename, std::unique_ptr<platform::TFileStream>& Stream) {
    SeenByName = ReadFile(Filename);
    StreamName = Stream->FileName();
  };
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_TRUE(SeenByName == Data) << SeenByName.size() << " of " << Data.size() << " bytes";
  EXPECT_EQ(StreamName, Target);
  EXPECT_EQ(DateOf(Target), FA);
}

// ---- A full disk ----

TEST_F(RestoreSafetyTest, FullDiskKeepsThePreviousFileAndARerunEndsWhole) {
  TSmallDisk Disk(Dest, "512k");
  if (!Disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << Disk.Error();
  const std::string Archive = Dir / "x.bck";
  const std::string A = TextBytes(100000);
  const std::string B = TextBytes(200000);
  TArchiveBytes()
      .Header("", 300000, 2)
      .File(Dest + "/a.bin", FA, A)
      .File(Dest + "/b.bin", FA, B)
      .EndMarker()
      .SaveTo(Archive);
  WriteFile(Dest + "/b.bin", "previous");
  SetDate(Dest + "/b.bin", DosDate(2009, 1, 1));
  WriteFile(Dest + "/filler", RandomBytes(300000, 3));

  EXPECT_FALSE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(Stovrane.ErrorCode(), 1);
  ASSERT_EQ(NotRestored.size(), 1u);
  EXPECT_TRUE(Contains(NotRestored[0], "No space left on device")) << NotRestored[0];
  EXPECT_EQ(ReadFile(Dest + "/b.bin"), "previous");
  EXPECT_EQ(TreeOf(Dest).size(), 3u) << "no temporary file stays";

  fs::remove(Dest + "/filler");  // the user makes room and runs again
  Stovrane.RestoreMode = rmNewer;
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_TRUE(ReadFile(Dest + "/a.bin") == A);
  EXPECT_TRUE(ReadFile(Dest + "/b.bin") == B);
  EXPECT_EQ(DateOf(Dest + "/b.bin"), FA);
  ExpectReleased(Faults, Stovrane);
}

}  // namespace
}  // namespace stovrane::test
