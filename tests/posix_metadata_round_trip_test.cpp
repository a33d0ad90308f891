// A backup with the catalogue and a restore with RestoreMetadata give back a
// tree as find(1) sees it: kinds, modes, owners, times in nanoseconds, link
// targets and sizes, with empty folders, links to files, folders and nothing,
// hard links, and names holding spaces, TAB, LF and bytes that are not UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// One record per entry below Folder (the folder itself included, as ""),
// sorted: find's view of kind, mode, owner, time, link target and size.
std::vector<std::string> FindRecords(const std::string& Folder) {
  const std::string Command = "find '" + Folder + "' -printf '%P %y %m %U %G %T@ %l %s\\0'";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  EXPECT_NE(Pipe, nullptr);
  std::string Output;
  char Buffer[4096];
  for (std::size_t Count; (Count = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Output.append(Buffer, Count);
  EXPECT_EQ(::pclose(Pipe), 0);
  std::vector<std::string> Records;
  for (std::size_t Start = 0, End; (End = Output.find('\0', Start)) != std::string::npos; Start = End + 1)
    Records.push_back(Output.substr(Start, End - Start));
  std::sort(Records.begin(), Records.end());
  return Records;
}

// Every regular file's contents by its name below Folder.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& Folder) {
  std::vector<std::pair<std::string, std::string>> Files;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    if (Entry.is_regular_file() && !Entry.is_symlink())
      Files.emplace_back(fs::relative(Entry.path(), Folder).string(), ReadFile(Entry.path().string()));
  std::sort(Files.begin(), Files.end());
  return Files;
}

void SetTime(const std::string& Name, std::int64_t Seconds, long Nanoseconds) {
  const struct timespec Times[2] = {{Seconds, Nanoseconds}, {Seconds, Nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Name.c_str(), Times, AT_SYMLINK_NOFOLLOW), 0) << Name;
}

class MetadataRoundTripTest : public ComponentTest {
 protected:
  // A tree of every kind the catalogue keeps, below Source.
  void MakeTree() {
    const std::vector<std::pair<std::string, mode_t>> Files = {
        {"private.key", 0600},   {"run.sh", 0755},         {"plain.txt", 0644},       {"sub/with space", 0640},
        {"sub/tab\tname", 0644}, {"sub/line\nfeed", 0644}, {"sub/bad\xff\xfe", 0444}, {"hard1", 0664},
        {"old.txt", 0644},       {"fraction.txt", 0644},
    };
    for (const auto& [Name, Mode] : Files) {
      WriteFile(Source + "/" + Name, "contents of " + Name + std::string(Name.size() * 500, 'x'));
      ASSERT_EQ(::chmod((Source + "/" + Name).c_str(), Mode), 0);
    }
    ASSERT_EQ(::link((Source + "/hard1").c_str(), (Source + "/sub/hard2").c_str()), 0);
    ASSERT_EQ(::symlink("plain.txt", (Source + "/to file").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (Source + "/to folder").c_str()), 0);
    ASSERT_EQ(::symlink("../nowhere", (Source + "/sub/to nothing").c_str()), 0);
    fs::create_directories(Source + "/empty");
    fs::create_directories(Source + "/sub/locked");
    ASSERT_EQ(::chmod((Source + "/empty").c_str(), 0700), 0);
    ASSERT_EQ(::chown((Source + "/private.key").c_str(), 1234, 5678), 0);
    ASSERT_EQ(::lchown((Source + "/to file").c_str(), 4321, 8765), 0);
    SetTime(Source + "/old.txt", -86400 * 400 - 17, 0);
    SetTime(Source + "/fraction.txt", 1'600'000'000, 123456789);
    SetTime(Source + "/to folder", 1'500'000'000, 5);
    // Folders last: each change above touched their times.
    SetTime(Source + "/sub/locked", 1'400'000'000, 42);
    ASSERT_EQ(::chmod((Source + "/sub/locked").c_str(), 0500), 0);
    SetTime(Source + "/sub", 1'300'000'000, 999'999'999);
    SetTime(Source + "/empty", 1'200'000'000, 1);
    SetTime(Source, 1'100'000'000, 0);
  }

  // From a stream the catalogue comes last: the same tree comes back.
  bool BackUpAndRestore(bool FromStream) {
    Stovrane.WriteCatalogue = true;
    if (!Stovrane.Backup({Source + "/* /s"}, Archive)) return false;
    Stovrane.RestoreMetadata = true;
    Stovrane.RestoreFullPath = true;
    std::ifstream In(Archive, std::ios::binary);
    Stovrane.InStream = &In;
    return Stovrane.Restore(FromStream ? StreamArchiveName : Archive, Dir / "out");
  }

  std::string Restored() const { return Dir / ("out" + Source); }

  const std::string Source = Dir / "src";
  const std::string Archive = Dir / "a.bck";
};

TEST_F(MetadataRoundTripTest, FindSeesTheSameTreeAndTheSameContents) {
  MakeTree();
  for (const bool FromStream : {false, true}) {
    SCOPED_TRACE(FromStream ? "from a stream" : "from a file");
    fs::remove_all(Dir / "out");
    ASSERT_TRUE(BackUpAndRestore(FromStream)) << Stovrane.ErrorMessage();
    EXPECT_EQ(FindRecords(Restored()), FindRecords(Source));
    EXPECT_EQ(Contents(Restored()), Contents(Source));
    struct stat First {};
    struct stat Second {};
    ASSERT_EQ(::stat((Restored() + "/hard1").c_str(), &First), 0);
    ASSERT_EQ(::stat((Restored() + "/sub/hard2").c_str(), &Second), 0);
    EXPECT_EQ(First.st_ino, Second.st_ino) << "the hard-link pair comes back as one file";
    EXPECT_EQ(First.st_nlink, 2u);
  }
}

}  // namespace
}  // namespace stovrane::test
