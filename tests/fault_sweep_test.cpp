// Every platform call of a small backup, and of a restore of its archive,
// failed in turn: each run ends with a result, an error code or the
// component's exception, never leaves Busy set, a file open or a temporary
// file behind, and never harms the sources, an earlier archive or files
// the restore does not write.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "stovrane/paths.h"
#include "support/archive_walker.h"
#include "support/faulty_platform.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> Sources = {
    {"a.txt", RandomBytes(20000)}, {"b.txt", TextBytes(3000)}, {"empty.txt", ""}};
const std::string EarlierArchive = "the earlier archive";
const std::string Bystander = "not in the archive";

// One run's world: sources with a link and a second name of a file, an
// earlier archive, a restore folder holding an earlier version of one target
// and a file the archive does not name. The archive has a catalogue, and the
// restore gives back links, hard links, modes and times.
struct TWorld {
  TWorld() {
    Stovrane.SetHostServices(&Host);
    Stovrane.SetPlatform(&Faults);
    for (const auto& [Name, Bytes] : Sources) WriteFile(Source(Name), Bytes);
    // Windows makes symbolic links only with a privilege, Wine none at all:
    // there the world has none, and the sweep runs over the rest.
    if (platform::PathDelim == '/') fs::create_symlink("a.txt", Source("link.txt"));
    fs::create_hard_link(Source("b.txt"), Source("second.txt"));
    WriteFile(Archive(), EarlierArchive);
    WriteFile(Dir / "restore/a.txt", "the earlier a.txt");
    WriteFile(Dir / "restore/keep.txt", Bystander);
  }
  std::string Source(const std::string& Name) const { return Dir / ("src/" + Name); }
  std::string Archive() const { return Dir / "archives/out.bck"; }
  bool Backup() {
    Stovrane.SaveFileID = true;
    Stovrane.SetBackupMode(bmIncremental);
    Stovrane.ReplaceArchiveWhenComplete = true;
    Stovrane.WriteCatalogue = true;
    return Stovrane.Backup({Dir / "src/*.txt"}, Archive());
  }
  bool Restore() {
    Stovrane.RestoreMetadata = true;
    return Stovrane.Restore(Archive(), Dir / "restore");
  }

  TempDir Dir;
  RecordingHost Host;
  TFaultyPlatform Faults;
  TStovrane Stovrane;
};

// Runs Operation; true when it ended with the component's exception.
template <class TOperation>
bool EndsWithException(TOperation Operation, bool& Result) {
  try {
    Result = Operation();
    return false;
  } catch (const EStovraneError&) {
    return true;
  }
}

// How many platform calls Operation makes when none fails.
template <class TOperation>
int CallsOf(TOperation Operation) {
  TWorld World;
  EXPECT_TRUE(Operation(World));
  return World.Faults.Calls;
}

std::set<std::string> Names(const std::string& Folder) {
  std::set<std::string> Found;
  for (const auto& Entry : fs::directory_iterator(Folder)) Found.insert(Entry.path().filename().string());
  return Found;
}

// What every run leaves, whichever call failed.
void ExpectNothingHarmed(const TWorld& World) {
  EXPECT_FALSE(World.Stovrane.Busy());
  EXPECT_EQ(World.Faults.OpenStreams, 0);
  for (const auto& [Name, Bytes] : Sources) EXPECT_EQ(ReadFile(World.Source(Name)), Bytes) << Name;
  EXPECT_EQ(ReadFile(World.Dir / "restore/keep.txt"), Bystander);
  // A temporary file stays only when its own removal was the failed call.
  const bool RemovalFailed = World.Faults.FailedCall.rfind("RemoveFile ", 0) == 0;
  for (const std::string& Temp : World.Faults.TempFiles) {
    EXPECT_TRUE(RemovalFailed || !fs::exists(Temp)) << Temp;
    fs::remove(Temp);  // the system's temporary folder is not the test's to fill
  }
  if (RemovalFailed) return;
  EXPECT_EQ(Names(World.Dir / "archives"), std::set<std::string>{"out.bck"});
}

void ExpectDocumentedCode(const TWorld& World, bool Threw, bool Result, std::set<int> Codes) {
  if (Threw) return;
  if (Result)
    EXPECT_EQ(World.Stovrane.ErrorCode(), ecNone);
  else
    EXPECT_EQ(Codes.count(World.Stovrane.ErrorCode()), 1u) << World.Stovrane.ErrorCode();
}

TEST(FaultSweep, EveryFailedCallOfABackupLeavesTheLastGoodState) {
  const int Calls = CallsOf([](TWorld& World) { return World.Backup(); });
  ASSERT_GT(Calls, 20);
  for (int Failing = 1; Failing <= Calls; ++Failing) {
    SCOPED_TRACE("failing call " + std::to_string(Failing));
    TWorld World;
    World.Faults.FailCall = Failing;
    bool Result = false;
    const bool Threw = EndsWithException([&] { return World.Backup(); }, Result);
    SCOPED_TRACE(World.Faults.FailedCall);
    ExpectDocumentedCode(World, Threw, Result,
                         {ecCannotReadFile, ecCannotWriteArchive, ecCompressionError, ecCannotCreateTempFile});
    ExpectNothingHarmed(World);
    if (Result)
      EXPECT_TRUE(WalkArchiveFile(World.Archive()).EndMarker);
    else
      EXPECT_EQ(ReadFile(World.Archive()), EarlierArchive);
  }
}

TEST(FaultSweep, EveryFailedCallOfARestoreLeavesTheArchiveAndOtherFiles) {
  const auto BackupThenRestore = [](TWorld& World) {
    World.Stovrane.SetPlatform(nullptr);
    const bool Stored = World.Backup();
    World.Stovrane.SetPlatform(&World.Faults);
    return Stored && World.Restore();
  };
  const int Calls = CallsOf(BackupThenRestore);
  ASSERT_GT(Calls, 10);
  for (int Failing = 1; Failing <= Calls; ++Failing) {
    SCOPED_TRACE("failing call " + std::to_string(Failing));
    TWorld World;
    World.Stovrane.SetPlatform(nullptr);
    ASSERT_TRUE(World.Backup());
    World.Stovrane.SetPlatform(&World.Faults);
    const std::string Archive = ReadFile(World.Archive());
    World.Faults.FailCall = Failing;
    bool Result = false;
    const bool Threw = EndsWithException([&] { return World.Restore(); }, Result);
    SCOPED_TRACE(World.Faults.FailedCall);
    // A missing archive (its existence test failed) gives false with no code.
    ExpectDocumentedCode(World, Threw, Result,
                         {ecNone, ecCannotReadFile, ecOverwritingFailed, ecCannotReadArchive, ecCannotWriteArchive,
                          ecInvalidArchiveType, ecCompressionError});
    EXPECT_EQ(ReadFile(World.Archive()), Archive);
    ExpectNothingHarmed(World);
    // Whatever failed, a target is missing, whole, or as it was before: files
    // are renamed into place only when whole.
    for (const auto& [Name, Bytes] : Sources) {
      const std::string Target = World.Dir / ("restore/" + Name);
      if (!fs::exists(Target)) continue;
      const std::string Restored = ReadFile(Target);
      EXPECT_TRUE(Restored == Bytes || (Name == "a.txt" && Restored == "the earlier a.txt")) << Target;
    }
    // No temporary file stays, unless removing it was the failed call.
    if (World.Faults.FailedCall.rfind("Remove ", 0) != 0) {
      const std::set<std::string> Expected = {"a.txt", "b.txt", "empty.txt", "keep.txt", "link.txt", "second.txt"};
      for (const std::string& Name : Names(World.Dir / "restore")) EXPECT_EQ(Expected.count(Name), 1u) << Name;
    }
  }
}

}  // namespace
}  // namespace stovrane::test
