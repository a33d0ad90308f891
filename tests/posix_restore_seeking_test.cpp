// Restore of the entries chosen from an archive's catalogue: only their
// bytes are read and only their volumes asked for, the result is that of a
// whole walk choosing the same files, and a catalogue entry that does not
// lead to its file's entry is damage naming the volume and the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backup/catalogue.h"
#include "backup/catalogue_check.h"
#include "backup/checksum.h"
#include "support/archive_builder.h"
#include "support/faulty_platform.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;
using TNameSet = std::set<std::string>;
using TDisks = std::vector<std::uint16_t>;

constexpr std::size_t FileSize = 40000;
// The smallest volume size: every volume after the first holds one chunk.
constexpr std::int32_t OneChunkPerLaterVolume = 16489;

// The regular files below Folder: the checksum of each, by its file name.
std::map<std::string, std::uint64_t> Contents(const std::string& Folder) {
  std::map<std::string, std::uint64_t> Result;
  if (!fs::exists(Folder)) return Result;
  for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
    if (Entry.is_regular_file() && !Entry.is_symlink())
      Result[Entry.path().filename().string()] = TChecksum::Of(ReadFile(Entry.path().string()));
  return Result;
}

// Everything a restore left below Folder: kind, mode, time, link count and
// contents or link target of each entry, by its path below Folder.
std::map<std::string, std::string> Snapshot(const std::string& Folder) {
  std::map<std::string, std::string> Result;
  if (!fs::exists(Folder)) return Result;
  for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder)) {
    struct stat Status {};
    EXPECT_EQ(::lstat(Entry.path().c_str(), &Status), 0);
    std::string Text = std::to_string(Status.st_mode & 07777);
    if (S_ISLNK(Status.st_mode))
      Text += " link to " + fs::read_symlink(Entry.path()).string();
    else if (S_ISREG(Status.st_mode))
      Text += " file of " + std::to_string(Status.st_mtim.tv_sec) + "." + std::to_string(Status.st_mtim.tv_nsec) +
              ", " + std::to_string(Status.st_nlink) + " names, sum " +
              std::to_string(TChecksum::Of(ReadFile(Entry.path().string())));
    Result[fs::relative(Entry.path(), Folder).string()] = Text;
  }
  return Result;
}

std::string FileName(const std::string& Path) { return fs::path(Path).filename().string(); }

class SeekingRestoreTest : public ComponentTest {
 protected:
  SeekingRestoreTest() {
    for (int Index = 0; Index < 6; ++Index)
      WriteFile(Src("f" + std::to_string(Index)), RandomBytes(FileSize, static_cast<std::uint32_t>(Index + 1)));
    fs::create_hard_link(Src("f2"), Src("hard"));
    fs::create_symlink("f1", Src("link"));
    Stovrane.SetPlatform(&Faults);
    Stovrane.RestoreFullPath = true;
    Stovrane.RestoreMetadata = true;
    Stovrane.OnNeedDisk = [this](TStovrane&, std::uint16_t Disk, bool&) { Disks.push_back(Disk); };
    Stovrane.OnFileNotRestored = [this](TStovrane&, const std::string& File, const std::string& Reason) {
      NotRestored.push_back(File + ": " + Reason);
    };
  }

  std::string Src(const std::string& Name) const { return Dir / ("src/" + Name); }

  // The files f0 to f5 and a hard link to f2, in this order; with a
  // catalogue, a symlink too.
  void Save(const std::string& Archive, bool WithCatalogue, std::int32_t MaxSize = 0) {
    std::vector<std::string> Specs;
    for (const char* Name : {"f0", "f1", "f2", "f3", "f4", "f5", "hard"}) Specs.push_back(Src(Name));
    if (WithCatalogue) Specs.push_back(Src("link"));
    Stovrane.WriteCatalogue = WithCatalogue;
    Stovrane.MaxSize = MaxSize;
    ASSERT_TRUE(Stovrane.Backup(Specs, Archive)) << Stovrane.ErrorMessage();
    Stovrane.MaxSize = 0;
  }

  // Chooses the entries named Names from the catalogue, and again through
  // OnRestoreFile (as a caller does for archives without a catalogue).
  void Choose(const TNameSet& Names) {
    Stovrane.OnChooseFromCatalogue = [this, Names](TStovrane&, const TCatalogueEntry& Entry, const std::string&,
                                                   bool& Chosen) {
      ++Questions;
      Chosen = Names.count(FileName(Entry.Name)) > 0;
    };
    Stovrane.OnRestoreFile = [Names](TStovrane&, std::string& File, std::int32_t, bool& DoRestore) {
      DoRestore = DoRestore && Names.count(FileName(File)) > 0;
    };
  }

  bool Restore(const std::string& Archive, const std::string& Dest) {
    Faults.BytesRead = 0;
    Disks.clear();
    Questions = 0;
    return Stovrane.Restore(Archive, Dest);
  }

  TFaultyPlatform Faults;
  TDisks Disks;
  int Questions = 0;
  std::vector<std::string> NotRestored;
};

struct TChoice {
  const char* Name;
  TNameSet Chosen;
  std::size_t Files;  // regular files restored
};

const std::vector<TChoice> Choices = {
    {"one file", {"f3"}, 1},
    {"the first and the last file", {"f0", "f5"}, 2},
    {"a hard link and its first name", {"f2", "hard"}, 2},
    {"a symlink", {"link"}, 0},
    {"nothing", {}, 0},
};

// Seeking reads the chosen files' entries and the catalogue, not the other
// files; what it restores (links, modes and times included) is what a walk
// of the whole archive restores, and an archive without a catalogue gives
// the same files, walked without asking the handler.
TEST_F(SeekingRestoreTest, ChosenEntriesAreReadStraightFromTheCatalogue) {
  const std::string Archive = Dir / "cat.bck";
  const std::string Plain = Dir / "plain.bck";
  Save(Archive, true);
  Save(Plain, false);
  for (std::size_t Index = 0; Index < Choices.size(); ++Index) {
    const TChoice& Case = Choices[Index];
    SCOPED_TRACE(Case.Name);
    const std::string Seek = Dir / ("seek" + std::to_string(Index));
    const std::string Walk = Dir / ("walk" + std::to_string(Index));
    const std::string Walked = Dir / ("plain" + std::to_string(Index));
    Choose(Case.Chosen);
    ASSERT_TRUE(Restore(Archive, Seek)) << Stovrane.ErrorMessage();
    EXPECT_EQ(Questions, 8) << "each catalogue entry is asked about once";
    EXPECT_EQ(Stovrane.FilesProcessed(), static_cast<std::int32_t>(Case.Files));
    EXPECT_LE(Faults.BytesRead, static_cast<std::int64_t>(Case.Files * (FileSize + 256) + 4096));
    const std::int64_t SeekBytes = Faults.BytesRead;

    TNameSet Restored;
    for (const auto& [Name, Sum] : Contents(Seek)) Restored.insert(Name);
    TNameSet ChosenFiles = Case.Chosen;
    ChosenFiles.erase("link");
    EXPECT_EQ(Restored, ChosenFiles);

    Stovrane.OnChooseFromCatalogue = nullptr;
    ASSERT_TRUE(Restore(Archive, Walk)) << Stovrane.ErrorMessage();
    EXPECT_GT(Faults.BytesRead, SeekBytes + static_cast<std::int64_t>(4 * FileSize));
    EXPECT_EQ(Snapshot(Seek), Snapshot(Walk));

    Choose(Case.Chosen);
    ASSERT_TRUE(Restore(Plain, Walked)) << Stovrane.ErrorMessage();
    EXPECT_EQ(Questions, 0);
    EXPECT_EQ(Contents(Walked), Contents(Seek));
  }
  EXPECT_EQ(Faults.OpenStreams, 0);
}

struct TSpannedChoice {
  const char* Name;
  TNameSet Chosen;
  TDisks Asked;
};

// Each file's three chunks fill three volumes, its entry starting in the
// volume before them (the first file's in the first volume). The catalogue
// goes on from volume 22 into 23, which reading it asks for first.
TEST_F(SeekingRestoreTest, OnlyTheVolumesHoldingChosenFilesAreAskedFor) {
  const std::string Archive = Dir / "span.bck";
  Save(Archive, true, OneChunkPerLaterVolume);
  const std::vector<TSpannedChoice> Cases = {
      {"the first file", {"f0"}, {23, 2, 3, 4}},
      {"a file in the middle", {"f3"}, {23, 10, 11, 12, 13}},
      {"two files apart", {"f1", "f4"}, {23, 4, 5, 6, 7, 13, 14, 15, 16}},
      {"the last name", {"hard"}, {23, 19, 20, 21, 22}},
      {"a symlink", {"link"}, {23}},
  };
  for (std::size_t Index = 0; Index < Cases.size(); ++Index) {
    const TSpannedChoice& Case = Cases[Index];
    SCOPED_TRACE(Case.Name);
    const std::string Dest = Dir / ("out" + std::to_string(Index));
    Choose(Case.Chosen);
    ASSERT_TRUE(Restore(Archive, Dest)) << Stovrane.ErrorMessage();
    EXPECT_EQ(Disks, Case.Asked);
    std::map<std::string, std::uint64_t> Expected;
    for (const std::string& Name : Case.Chosen)
      if (Name != "link") Expected[Name] = TChecksum::Of(ReadFile(Src(Name)));
    EXPECT_EQ(Contents(Dest), Expected);
  }
  Stovrane.OnChooseFromCatalogue = nullptr;
  Stovrane.OnRestoreFile = nullptr;
  ASSERT_TRUE(Restore(Archive, Dir / "all")) << Stovrane.ErrorMessage();
  EXPECT_EQ(Disks.size(), 23u) << "a whole restore asks for every volume after reading the catalogue";
}

// An archive of the files a, b and c whose catalogue entry for b is
// damaged: a is restored, b is named and not restored, c is never reached.
struct TDamage {
  const char* Name;
  std::uint32_t Volume;
  enum { AtB, AtC, InsideB, AtHeader, PastEnd } Where;
  bool OtherSum;   // the listed checksum is not that of b's bytes
  bool OtherDate;  // the listed time is not b's
  int Code;
  const char* Found;  // what the message says
};

TEST_F(SeekingRestoreTest, ADamagedCatalogueEntryIsNamedAndItsFileNotRestored) {
  const std::vector<TDamage> Cases = {
      {"another entry's offset", 1, TDamage::AtC, false, false, ecInvalidArchiveType,
       "the entry of \"c\" starts there"},
      {"an offset inside the entry", 1, TDamage::InsideB, false, false, ecInvalidArchiveType, "an entry name of"},
      {"the header's offset", 1, TDamage::AtHeader, false, false, ecInvalidArchiveType, "no entry starts there"},
      {"past the end of the volume", 1, TDamage::PastEnd, false, false, ecInvalidArchiveType, "ends at byte"},
      {"volume 0", 0, TDamage::AtB, false, false, ecInvalidArchiveType, "volume 0 cannot be reached"},
      {"a volume after the catalogue's", 2, TDamage::AtB, false, false, ecInvalidArchiveType,
       "the catalogue itself starts in volume 1"},
      {"another checksum", 1, TDamage::AtB, true, false, ecCannotReadFile,
       "its 1 bytes do not match the catalogue's checksum"},
      {"another date-time", 1, TDamage::AtB, false, true, ecInvalidArchiveType,
       "its date-time does not match the catalogue"},
  };
  const std::int64_t Modified = 1'000'000'000'000'000'000;
  const std::int32_t Date = DosDateOf(Modified);
  const std::string ArchiveName = Dir / "damaged.bck";
  for (std::size_t Index = 0; Index < Cases.size(); ++Index) {
    const TDamage& Case = Cases[Index];
    SCOPED_TRACE(Case.Name);
    TArchiveBytes Archive;
    Archive.Header("", 3, 3);
    std::vector<catalogue::TEntry> Entries;
    for (const char* Name : {"a", "b", "c"}) {
      catalogue::TEntry Entry;
      Entry.Name = Name;
      Entry.Volume = 1;
      Entry.Offset = Archive.Bytes().size();
      Entry.Length = 1;
      Entry.Checksum = TChecksum::Of(Name);
      Entry.Mode = 0644;
      Entry.ModifiedNs = Modified;
      Entries.push_back(Entry);
      Archive.File(Name, Date, Name);
    }
    catalogue::TLocator Locator{1, Archive.Bytes().size(), Date, 0, 0};
    const std::uint64_t Offsets[] = {Entries[1].Offset, Entries[2].Offset, Entries[1].Offset + 1, 0,
                                     Locator.Offset + 100000};
    Entries[1].Volume = Case.Volume;
    Entries[1].Offset = Offsets[Case.Where];
    if (Case.OtherSum) Entries[1].Checksum = TChecksum::Of("x");
    if (Case.OtherDate) Entries[1].ModifiedNs += 3'600'000'000'000;
    const std::string Data = catalogue::Encode({catalogue::NewArchiveId(), {}, Entries}, Locator);
    Archive.Entry("FILE:LIST", Date).Signature().RawChunk(Data).EndOfBlock().EndMarker();
    Archive.SaveTo(ArchiveName);

    const std::string Dest = Dir / ("out" + std::to_string(Index));
    NotRestored.clear();
    Choose({"a", "b", "c"});
    EXPECT_FALSE(Restore(ArchiveName, Dest));
    EXPECT_EQ(Stovrane.ErrorCode(), Case.Code);
    const std::string Message = Stovrane.ErrorMessage();
    EXPECT_NE(Message.find(Case.Found), std::string::npos) << Message;
    if (Case.Where != TDamage::AtB || Case.Volume != 1) {
      EXPECT_EQ(Message.rfind("Invalid archive type: " + ArchiveName + ": \"b\": its entry is not where", 0), 0u)
          << Message;
    }
    ASSERT_EQ(NotRestored.size(), 1u);
    EXPECT_EQ(NotRestored[0].rfind(Dest + "/b: ", 0), 0u) << NotRestored[0];
    EXPECT_EQ(Contents(Dest), (std::map<std::string, std::uint64_t>{{"a", TChecksum::Of("a")}}));
    EXPECT_EQ(Stovrane.FilesProcessed(), 1);
    EXPECT_TRUE(Disks.empty());
    EXPECT_EQ(Faults.OpenStreams, 0);
  }
}

// From a stream the catalogue comes last: the handler is not asked and the
// whole stream is read, OnRestoreFile choosing.
TEST_F(SeekingRestoreTest, AStreamIsWalkedWithoutAsking) {
  const std::string Archive = Dir / "cat.bck";
  Save(Archive, true);
  std::istringstream In(ReadFile(Archive));
  Stovrane.InStream = &In;
  Choose({"f4"});
  ASSERT_TRUE(Restore(StreamArchiveName, Dir / "out")) << Stovrane.ErrorMessage();
  EXPECT_EQ(Questions, 0);
  EXPECT_EQ(Contents(Dir / "out"), (std::map<std::string, std::uint64_t>{{"f4", TChecksum::Of(ReadFile(Src("f4")))}}));
}

}  // namespace
}  // namespace stovrane::test
