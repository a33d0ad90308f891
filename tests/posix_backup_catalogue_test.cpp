// Backup with WriteCatalogue: the catalogue is the last entry, found from the
// end of the last volume; it names every stored file with its place, length,
// checksum and metadata; and a strict reader of the base layout gets the
// same files from the archive with and without it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/catalogue.h"
#include "backup/checksum.h"
#include "support/archive_walker.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

using namespace std::string_literals;

// Backs up through the fixture's component with WriteCatalogue set on each call, and reads back
// the catalogue of a written archive from the last bytes of its last volume.
class BackupCatalogueTest : public ComponentTest {
 protected:
  // Sources with raw and compressed chunks, an empty file and a name with a TAB.
  std::vector<std::string> MakeSources() {
    // The tests compare catalogue entries with this list by position, so its order is the order
    // the catalogue must keep.
    const std::vector<std::pair<std::string, std::string>> Files = {
        {"src/random.bin", RandomBytes(70000, 7)},
        {"src/text.txt", TextBytes(40000)},
        {"src/empty", ""},
        {"src/tab\tname", "x"},
    };
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : Files) {
      WriteFile(Dir / Name, Bytes);
      Names.push_back(Dir / Name);
    }
    ::chmod(Names[0].c_str(), 0600);
    ::chmod(Names[1].c_str(), 0755);
    return Names;
  }

  bool BackUp(const std::vector<std::string>& Sources, const std::string& Archive, bool WithCatalogue) {
    // The component is reused for several backups in one test, so the setting is stored anew on
    // each call.
    Stovrane.WriteCatalogue = WithCatalogue;
    return Stovrane.Backup(Sources, Archive);
  }

  // The catalogue of the archive whose last volume is LastVolume, found by
  // its locator and read as the entry the locator points at.
  catalogue::TCatalogue CatalogueOf(const std::string& LastVolume, std::uint32_t ExpectedVolume) {
    const std::string Bytes = ReadFile(LastVolume);
    const std::size_t TailSize = catalogue::FooterSize + catalogue::TrailerSize;
    // The locator lies in the last FooterSize plus TrailerSize bytes; it gives the catalogue's
    // volume, its offset in that volume and its data length.
    const catalogue::TLocator Locator = catalogue::ReadLocator(Bytes.substr(Bytes.size() - TailSize));
    EXPECT_EQ(Locator.Volume, ExpectedVolume);
    // An empty header before the entry makes it an archive of its own.
    const TWalkedArchive Walked = WalkArchive(std::string(12, '\0') + Bytes.substr(Locator.Offset));
    // Walking from the locator's offset must find exactly one entry, named FILE:LIST.
    EXPECT_EQ(Walked.Entries.size(), 1u);
    EXPECT_EQ(Walked.Entries.back().Name, "FILE:LIST");
    EXPECT_LT(Walked.Entries.back().RecordLengths.back(), 0) << "the footer's chunk is stored raw";
    // The entry's data length must equal the length recorded in the locator.
    EXPECT_EQ(Walked.Entries.back().Data.size(), Locator.Length);
    return catalogue::Decode(Walked.Entries.back().Data);
  }
};

TEST_F(BackupCatalogueTest, ListsEveryFileWithPlaceChecksumAndMetadata) {
  const std::vector<std::string> Sources = MakeSources();
  const std::string Archive = Dir / "a.bck";
  ASSERT_TRUE(BackUp(Sources, Archive, true)) << Stovrane.ErrorMessage();
  EXPECT_EQ(Stovrane.BytesDone(), Stovrane.TotalSize()) << "progress counts the files' bytes, not the catalogue's";
  const std::string Bytes = ReadFile(Archive);
  // Volume 1, since a one-file archive is its own last volume.
  const catalogue::TCatalogue Catalogue = CatalogueOf(Archive, 1);

  ASSERT_EQ(Catalogue.Entries.size(), Sources.size());
  for (std::size_t Index = 0; Index < Sources.size(); ++Index) {
    const catalogue::TEntry& Entry = Catalogue.Entries[Index];
    const std::string Contents = ReadFile(Sources[Index]);
    struct stat Status {};
    ASSERT_EQ(::lstat(Sources[Index].c_str(), &Status), 0);
    EXPECT_EQ(Entry.Name, Sources[Index]);
    EXPECT_EQ(Entry.Kind, catalogue::ckFile);
    EXPECT_EQ(Entry.Volume, 1u);
    // The offset points at the 4-byte name length, so the name itself starts 4 bytes later.
    const std::string Head = Bytes.substr(Entry.Offset, 4 + Entry.Name.size());
    EXPECT_EQ(Head.substr(4), Entry.Name) << "the offset is that of the entry's name length";
    EXPECT_EQ(Entry.Length, Contents.size());
    EXPECT_EQ(Entry.Checksum, TChecksum::Of(Contents));
    // Only the permission, setuid, setgid and sticky bits (07777) are compared; the file-type bits
    // of st_mode are dropped.
    EXPECT_EQ(Entry.Mode, Status.st_mode & 07777);
    EXPECT_EQ(Entry.Uid, Status.st_uid);
    EXPECT_EQ(Entry.Gid, Status.st_gid);
    // The time is held in nanoseconds since the epoch, built from st_mtim's seconds and
    // nanoseconds.
    EXPECT_EQ(Entry.ModifiedNs, Status.st_mtim.tv_sec * 1'000'000'000LL + Status.st_mtim.tv_nsec);
  }
  EXPECT_EQ(Catalogue.Entries[0].Mode, 0600u);
  EXPECT_EQ(Catalogue.Entries[1].Mode, 0755u);
  // The user name is checked only when the test runs as root, where uid 0 is known to be named
  // root.
  if (::getuid() == 0) {
    EXPECT_EQ(Catalogue.Entries[0].User, "root");
  }

  // The one volume is summed up to the catalogue entry, which holds its own checksum.
  ASSERT_EQ(Catalogue.Volumes.size(), 1u);
  // The catalogue record starts with its name length, 9 in four little-endian bytes, then the nine
  // characters FILE:LIST; rfind takes the last such record.
  const std::size_t CatalogueStart = Bytes.rfind("\x09\0\0\0FILE:LIST"s);
  // The volume's length and checksum stop where that record starts, so the catalogue's own bytes
  // are not summed.
  EXPECT_EQ(Catalogue.Volumes[0].Length, CatalogueStart);
  EXPECT_EQ(Catalogue.Volumes[0].Checksum, TChecksum::Of(std::string_view(Bytes).substr(0, CatalogueStart)));
  EXPECT_NE(Catalogue.ArchiveId, (std::array<std::uint8_t, 16>{}));
}

TEST_F(BackupCatalogueTest, SpannedArchiveNamesEachVolumeAndWhereEachFileStarts) {
  const std::vector<std::string> Sources = MakeSources();
  const std::string Archive = Dir / "s.bck";
  // More than 110000 bytes of sources against a 40000-byte limit force several volumes, named
  // s.002, s.003 and onward; the loop stops at the first missing number.
  Stovrane.MaxSize = 40000;
  ASSERT_TRUE(BackUp(Sources, Archive, true)) << Stovrane.ErrorMessage();
  std::vector<std::string> Volumes = {Archive};
  for (int Number = 2; std::filesystem::exists(Dir / ("s.00" + std::to_string(Number))); ++Number)
    Volumes.push_back(Dir / ("s.00" + std::to_string(Number)));
  ASSERT_GE(Volumes.size(), 3u);
  const auto Last = static_cast<std::uint32_t>(Volumes.size());
  const catalogue::TCatalogue Catalogue = CatalogueOf(Volumes.back(), Last);

  ASSERT_EQ(Catalogue.Volumes.size(), Volumes.size());
  // The last volume is not compared with its whole file: there the summed length stops at the
  // catalogue record, as in the one-volume test.
  for (std::size_t Index = 0; Index + 1 < Volumes.size(); ++Index) {
    const std::string Volume = ReadFile(Volumes[Index]);
    EXPECT_EQ(Catalogue.Volumes[Index].Length, Volume.size()) << Volumes[Index];
    EXPECT_EQ(Catalogue.Volumes[Index].Checksum, TChecksum::Of(Volume)) << Volumes[Index];
  }
  ASSERT_EQ(Catalogue.Entries.size(), Sources.size());
  for (const catalogue::TEntry& Entry : Catalogue.Entries) {
    // Volume numbers start at 1, hence the minus one; at() fails the test if a number lies beyond
    // the volumes found.
    const std::string Volume = ReadFile(Volumes.at(Entry.Volume - 1));
    EXPECT_EQ(Volume.substr(Entry.Offset + 4, Entry.Name.size()), Entry.Name);
  }
  // The last source starts past the first volume, so an offset inside a later volume is checked
  // too.
  EXPECT_GT(Catalogue.Entries.back().Volume, 1u);
}

// ReadCatalogue reads the catalogue from the end alone: the files' data may
// be anything.
TEST_F(BackupCatalogueTest, ReadCatalogueReadsOnlyTheCatalogue) {
  const std::vector<std::string> Sources = MakeSources();
  const std::string Archive = Dir / "a.bck";
  Stovrane.BackupTitle = "Week";
  ASSERT_TRUE(BackUp(Sources, Archive, true));
  const catalogue::TCatalogue Catalogue = CatalogueOf(Archive, 1);
  std::string Bytes = ReadFile(Archive);
  // Everything from the first file's entry up to the catalogue record becomes 0xEE, leaving the
  // header, the catalogue and its locator as they were.
  const std::size_t DataStart = Catalogue.Entries[0].Offset;
  std::fill(Bytes.begin() + static_cast<std::ptrdiff_t>(DataStart),
            Bytes.begin() + static_cast<std::ptrdiff_t>(Catalogue.Volumes[0].Length), '\xee');
  WriteFile(Archive, Bytes);

  std::vector<TCatalogueEntry> Entries;
  std::string Title;
  // Succeeds despite the overwritten data, so no file entry's bytes are read; the title survives
  // because the fill starts after the header.
  ASSERT_TRUE(Stovrane.ReadCatalogue(Archive, Entries, Title)) << Stovrane.ErrorMessage();
  EXPECT_EQ(Entries, Catalogue.Entries);
  EXPECT_EQ(Title, "Week");
  // FileCount is set from the catalogue's four entries.
  EXPECT_EQ(Stovrane.FileCount(), static_cast<std::int32_t>(Sources.size()));

  ASSERT_TRUE(BackUp(Sources, Archive, false));
  // An archive without a catalogue gives false but no error code: it is not treated as damaged.
  EXPECT_FALSE(Stovrane.ReadCatalogue(Archive, Entries, Title));
  EXPECT_EQ(Stovrane.ErrorCode(), ecNone);

  // A damaged catalogue is code 5, naming the archive.
  ASSERT_TRUE(BackUp(Sources, Archive, true));
  Bytes = ReadFile(Archive);
  // Flips one bit near the end of the file, in the catalogue's bytes, so reading the catalogue
  // fails.
  Bytes[Bytes.size() - 60] ^= 0x01;
  WriteFile(Archive, Bytes);
  EXPECT_FALSE(Stovrane.ReadCatalogue(Archive, Entries, Title));
  EXPECT_EQ(Stovrane.ErrorCode(), ecInvalidArchiveType);
  EXPECT_NE(Stovrane.ErrorMessage().find(Archive + ": the catalogue cannot be read"), std::string::npos)
      << Stovrane.ErrorMessage();
}

// A reader of the base layout walks the same entries and restores the same
// files; the catalogue is one more "FILE:LIST" entry at the end.
TEST_F(BackupCatalogueTest, StrictReaderGetsTheSameFilesWithAndWithoutIt) {
  const std::vector<std::string> Sources = MakeSources();
  const std::string Plain = Dir / "plain.bck";
  const std::string WithCatalogue = Dir / "catalogue.bck";
  // Both layouts are compared once without and once with the file-ID entry.
  for (const bool FileIds : {false, true}) {
    Stovrane.SaveFileID = FileIds;
    ASSERT_TRUE(BackUp(Sources, Plain, false));
    ASSERT_TRUE(BackUp(Sources, WithCatalogue, true));
    const TWalkedArchive Without = WalkArchiveFile(Plain);
    const TWalkedArchive With = WalkArchiveFile(WithCatalogue);
    EXPECT_TRUE(With.EndMarker);
    EXPECT_EQ(With.TotalSize, Without.TotalSize);
    EXPECT_EQ(With.FileCount, Without.FileCount);
    ASSERT_EQ(With.Entries.size(), Without.Entries.size() + 1);
    EXPECT_EQ(With.Entries.back().Name, "FILE:LIST");
    for (std::size_t Index = 0; Index < Without.Entries.size(); ++Index) {
      EXPECT_EQ(With.Entries[Index].Name, Without.Entries[Index].Name);
      EXPECT_EQ(With.Entries[Index].Data, Without.Entries[Index].Data);
    }
    // The plain archive's last 4 bytes are its end marker; everything before them is identical, so
    // the catalogue is written where that end marker stood.
    EXPECT_EQ(ReadFile(WithCatalogue).substr(0, ReadFile(Plain).size() - 4),
              ReadFile(Plain).substr(0, ReadFile(Plain).size() - 4))
        << "everything before the end marker is the same";

    for (const std::string& Archive : {Plain, WithCatalogue}) {
      // Each restore gets its own folder named from the file-ID setting and the archive's stem,
      // such as out-1-catalogue.
      const std::string Target =
          Dir / ("out-" + std::to_string(FileIds) + "-" + std::filesystem::path(Archive).stem().string());
      ASSERT_TRUE(Stovrane.Restore(Archive, Target)) << Stovrane.ErrorMessage();
      // FilesProcessed counts the four sources and not the catalogue entry.
      EXPECT_EQ(Stovrane.FilesProcessed(), static_cast<std::int32_t>(Sources.size()));
      for (const std::string& Source : Sources)
        EXPECT_EQ(ReadFile(Target + "/" + std::filesystem::path(Source).filename().string()), ReadFile(Source));
    }
    // Both restores leave the same number of items, so the catalogue is not restored as a file.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(Dir / ("out-" + std::to_string(FileIds) + "-plain")),
                      std::filesystem::directory_iterator{}),
        std::distance(std::filesystem::directory_iterator(Dir / ("out-" + std::to_string(FileIds) + "-catalogue")),
                      std::filesystem::directory_iterator{}));
  }
}

// Of an empty selection the catalogue would be the first entry, where a
// reader of the base layout looks for the file-ID list: an empty list goes first.
TEST_F(BackupCatalogueTest, EmptySelectionStillShowsAnEmptyFileIdList) {
  const std::string Archive = Dir / "empty.bck";
  ASSERT_TRUE(BackUp({}, Archive, true));
  const TWalkedArchive Walked = WalkArchiveFile(Archive);
  // Two entries: the empty file-ID list first, then the catalogue.
  ASSERT_EQ(Walked.Entries.size(), 2u);
  EXPECT_EQ(Walked.Entries[0].Data, "");
  EXPECT_TRUE(CatalogueOf(Archive, 1).Entries.empty());

  // Filled beforehand so the test shows that GetArchiveInfo empties the list rather than leaving
  // it.
  std::vector<std::string> Lines = {"left as it was"};
  std::string Title;
  Stovrane.GetArchiveInfo(Archive, &Lines, Title);
  EXPECT_EQ(Stovrane.ErrorCode(), ecNone);
  EXPECT_TRUE(Lines.empty());
}

// Links are listed as links and never stored as files, folders are listed,
// and two names of one file share a link group; with the catalogue off the
// same tree stores the linked file's contents as before and lists nothing.
TEST_F(BackupCatalogueTest, ListsFoldersLinksAndHardLinkGroups) {
  WriteFile(Dir / "src/a", "a");
  WriteFile(Dir / "src/sub/b", "b");
  std::filesystem::create_directories(Dir / "src/empty");
  ASSERT_EQ(::link((Dir / "src/a").c_str(), (Dir / "src/sub/a2").c_str()), 0);
  ASSERT_EQ(::symlink("a", (Dir / "src/to a").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (Dir / "src/to sub").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (Dir / "src/to nothing").c_str()), 0);
  // The spec ends in " /s", and the expected list includes what lies in sub and empty, so the
  // backup descends into subfolders.
  const std::string Spec = Dir / "src/* /s";

  // Kind, link target and whether a link group is set; the group numbers themselves are not
  // compared.
  struct TListed {
    TCatalogueKind Kind;
    std::string LinkTarget;
    bool Grouped;
    bool operator==(const TListed&) const = default;
  };
  // Paths relative to the test folder: the folder src itself is listed, and so is the link whose
  // target is missing.
  const std::map<std::string, TListed> Expected = {
      {"src", {ckFolder, "", false}},
      {"src/empty", {ckFolder, "", false}},
      {"src/sub", {ckFolder, "", false}},
      {"src/a", {ckFile, "", true}},
      {"src/sub/a2", {ckFile, "", true}},
      {"src/sub/b", {ckFile, "", false}},
      {"src/to a", {ckSymlink, "a", false}},
      {"src/to sub", {ckSymlink, "sub", false}},
      {"src/to nothing", {ckSymlink, "missing", false}},
  };
  ASSERT_TRUE(BackUp({Spec}, Dir / "with.bck", true)) << Stovrane.ErrorMessage();
  std::map<std::string, TListed> Listed;
  std::set<std::uint32_t> Groups;
  for (const catalogue::TEntry& Entry : CatalogueOf(Dir / "with.bck", 1).Entries) {
    // Each catalogue name is made relative to the test folder so it can be compared with the
    // expected keys.
    Listed[std::filesystem::path(Entry.Name).lexically_relative(Dir.Path()).string()] = {Entry.Kind, Entry.LinkTarget,
                                                                                         Entry.LinkGroup != 0};
    if (Entry.LinkGroup != 0) Groups.insert(Entry.LinkGroup);
    EXPECT_EQ(Entry.Volume != 0, Entry.Kind == ckFile) << Entry.Name << ": only files have an archive entry";
  }
  EXPECT_EQ(Listed, Expected);
  EXPECT_EQ(Groups.size(), 1u) << "both names of the file share one group";

  ASSERT_TRUE(BackUp({Spec}, Dir / "without.bck", false)) << Stovrane.ErrorMessage();
  std::set<std::string> Stored;
  // The archive without a catalogue is walked directly, since it has no locator to start from.
  for (const auto& Entry : WalkArchive(ReadFile(Dir / "without.bck")).Entries)
    Stored.insert(std::filesystem::path(Entry.Name).lexically_relative(Dir.Path()).string());
  EXPECT_EQ(Stored, (std::set<std::string>{"src/a", "src/sub/a2", "src/sub/b", "src/to a"}))
      << "without the catalogue a link to a file is stored as the file, other links are passed over";
}

}  // namespace
}  // namespace stovrane::test
