// File selection: which files a specification line selects, in which order,
// and what it never selects (folders, hidden folders' contents, folder links,
// special files, the archive being written, unmarked files in incremental mode).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sstream>

#include "backup/archive_reader.h"
#include "support/archive_mark.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/test_support.h"
#include "support/working_dir.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

class SelectionTest : public ComponentTest {
 protected:
  // "{D}" in a line or name stands for the test folder.
  std::string Fill(std::string Text) const {
    // Each pass replaces the first "{D}" still left, searching from the start again, so a text
    // with two markers gets both replaced.
    for (std::size_t At = Text.find("{D}"); At != std::string::npos; At = Text.find("{D}"))
      Text.replace(At, 3, Dir.Path().string());
    return Text;
  }

  void CreateFiles(const TNames& Files) {
    // Each file holds its own relative name as its contents, so no two files are alike.
    for (const std::string& File : Files) WriteFile(Dir / File, File);
  }

  // The files a backup of the lines stores, in order, names below the test
  // folder made relative. The backup clears no archive marks.
  TNames Select(const TNames& Lines, const std::string& ArchiveName = "") {
    TNames Specs;
    for (const std::string& Line : Lines) Specs.push_back(Fill(Line));
    // An empty ArchiveName sends the archive to the stream Out under StreamArchiveName; a given
    // name is filled in and written as a file.
    const std::string Archive = ArchiveName.empty() ? StreamArchiveName : Fill(ArchiveName);
    std::ostringstream Out;
    Stovrane.OutStream = &Out;
    // Archive marks are switched off only for this run, and the old value is put back after it, so
    // several Select calls in one test all see the same marks.
    const bool Marks = std::exchange(Stovrane.SetArchiveFlag, false);
    EXPECT_TRUE(Stovrane.Backup(Specs, Archive));
    Stovrane.SetArchiveFlag = Marks;

    // The written archive bytes are copied into a memory stream. Seek(0) is needed because writing
    // left the position at the end, where the reader would find no header.
    auto Bytes = std::make_unique<platform::TMemoryStream>();
    const std::string Written = ArchiveName.empty() ? Out.str() : ReadFile(Archive);
    Bytes->WriteBuffer(Written.data(), Written.size());
    Bytes->Seek(0);
    TArchiveReader Reader(std::move(Bytes), Archive, true, cdZlib, {});
    Reader.ReadHeader();
    // The prefix with its slash is a starts-with test (rfind at 0). A name outside the test folder
    // gets the "outside: " tag, so a stray selection shows up in the failure message.
    const std::string Prefix = Dir.Path().string() + "/";
    TNames Names;
    while (Reader.Next() == TArchiveReader::Entry) {
      const std::string& File = Reader.EntryName();
      Names.push_back(File.rfind(Prefix, 0) == 0 ? File.substr(Prefix.size()) : "outside: " + File);
      // The entry's data is passed over; only its name is kept.
      Reader.Skip();
    }
    return Names;
  }
};

// Each case has at most one selected file per folder and line, so that the
// order does not depend on the order in which the file system lists names.
struct TSelectionCase : TNamedCase {
  // Files are relative to the test folder. Lines may use "{D}". Expected lists relative names in
  // the order stored.
  TNames Files;
  TNames Lines;
  TNames Expected;
};

class SelectionCases : public SelectionTest, public ::testing::WithParamInterface<TSelectionCase> {};

TEST_P(SelectionCases, SelectsExpectedFilesInOrder) {
  CreateFiles(GetParam().Files);
  EXPECT_EQ(Select(GetParam().Lines), GetParam().Expected);
}

// Each folder holds one file, three levels deep. A depth-first walk that takes subfolders before
// files gives a/b/y.txt, a/x.txt, z.txt.
const TNames ChainTree = {"z.txt", "a/x.txt", "a/b/y.txt"};

// In FirstSelectionWinsAcrossLines, the first line takes b.txt and "*.txt" then adds only a.txt.
// Later lines add nothing, because a file is stored only once.
INSTANTIATE_TEST_SUITE_P(
    Lines, SelectionCases,
    ::testing::Values(
        TSelectionCase{"DepthFirstSubfoldersBeforeFiles", ChainTree, {"{D}/*.* /s"}, {"a/b/y.txt", "a/x.txt", "z.txt"}},
        TSelectionCase{"UpperCaseMarker", ChainTree, {"{D}/*.txt /S"}, {"a/b/y.txt", "a/x.txt", "z.txt"}},
        TSelectionCase{
            "MarkerAfterTabTextAfterItIgnored", ChainTree, {"{D}/*.txt\t/s extra"}, {"a/b/y.txt", "a/x.txt", "z.txt"}},
        TSelectionCase{
            "BlanksAroundSpecTrimmedWithMarker", ChainTree, {"  {D}/*.txt   /s  "}, {"a/b/y.txt", "a/x.txt", "z.txt"}},
        TSelectionCase{"NoMarkerNoRecursion", ChainTree, {"{D}/*.txt"}, {"z.txt"}},
        TSelectionCase{"SlashSWithoutBlankBeforeIsAPath", {"x.txt/s", "x.txt/t/y.txt"}, {"{D}/x.txt/s"}, {"x.txt/s"}},
        TSelectionCase{"FoldersStartingWithSAreFolders",
                       {"src/s/m.c", "src/n.c"},
                       {"{D}/src/s/*.c", "{D}/src/*.c /s"},
                       {"src/s/m.c", "src/n.c"}},
        TSelectionCase{"MaskKeepsCase", {"Upper.TXT", "lower.txt"}, {"{D}/*.TXT"}, {"Upper.TXT"}},
        TSelectionCase{"StarDotStarMatchesNameWithoutDot", {"noext"}, {"{D}/*.*"}, {"noext"}},
        TSelectionCase{"QuestionMarkMatchesOneCharacter", {"ab.c", "abc.c"}, {"{D}/a?.c"}, {"ab.c"}},
        TSelectionCase{"MissingFileEmptyLineAndFolderSelectNothing", {"a/x.txt"}, {"{D}/missing.txt", "", "{D}/a"}, {}},
        TSelectionCase{"FolderNameWithMarkerIsAMask",
                       {"data", "a/data", "a/other", "b/data/x"},
                       {"{D}/data /s"},
                       {"a/data", "data"}},
        TSelectionCase{"HiddenFilesSelectedHiddenFoldersNotEntered",
                       {".h.txt", ".secret/s.txt"},
                       {"{D}/*.txt /s", "{D}/.secret/*.txt"},
                       {".h.txt", ".secret/s.txt"}},
        TSelectionCase{"FirstSelectionWinsAcrossLines",
                       {"a.txt", "b.txt"},
                       {"{D}/b.txt", "{D}/*.txt", "{D}/a.txt", "{D}/b.txt"},
                       {"b.txt", "a.txt"}},
        TSelectionCase{
            "SameFileThroughDotDotListedOnce", {"a/x.txt"}, {"{D}/a/x.txt", "{D}/a/../a/./x.txt"}, {"a/x.txt"}}),
    CaseName());

TEST(RecursionMarkerTest, OnlyAWordOfItsOwnAfterABlank) {
  const struct {
    const char* Spec;
    std::size_t Position;
  } Cases[] = {{"/data/*.txt /s", 12},
               {"/data/*.txt\t/S extra", 12},
               {"/data/*.txt/s", std::string::npos},
               {"dir/s", std::string::npos},
               {"/srv/x", std::string::npos},
               {"/data/a /sx", std::string::npos},
               {"/data/*.txt", std::string::npos}};
  for (const auto& Case : Cases) EXPECT_EQ(FindRecursionMarker(Case.Spec), Case.Position) << Case.Spec;
}

TEST_F(SelectionTest, RelativeLinesGiveFullPaths) {
  CreateFiles({"sub/deep/x.txt", "b.txt"});
  // The working folder becomes the test folder, so relative lines resolve below it.
  // "./sub/../b.txt" names b.txt again and adds nothing.
  TWorkingDir Cwd(Dir.Path());
  EXPECT_EQ(Select({"sub/*.txt /s", "b.txt", "./sub/../b.txt"}), (TNames{"sub/deep/x.txt", "b.txt"}));
}

TEST_F(SelectionTest, FolderLinksNotFollowedFileLinksAndNoSpecialFiles) {
  CreateFiles({"real/f.txt"});
  fs::create_directory_symlink("real", Dir.Path() / "link");
  fs::create_symlink("real/f.txt", Dir.Path() / "flink.txt");
  ASSERT_EQ(mkfifo((Dir / "pipe.txt").c_str(), 0600), 0);
  // The folder link is not entered, and named on a line it selects nothing. The file link is
  // stored, and so is the file it points to. The pipe is left out even when named. real/f.txt
  // comes first because subfolders come before files.
  EXPECT_EQ(Select({"{D}/*.txt /s", "{D}/pipe.txt", "{D}/link"}), (TNames{"real/f.txt", "flink.txt"}));
}

// The caller's rules: hidden folders entered on request, a veto that keeps
// a folder unread and a file out, and the folders passed over named.
TEST_F(SelectionTest, CallerRulesEnterHiddenFoldersVetoEntriesAndNamePassedOverFolders) {
  CreateFiles({".config/c.txt", "skip/s.txt", "keep/k.txt", "keep/no.log", "real/r.txt"});
  fs::create_directory_symlink("real", Dir.Path() / "link");
  ASSERT_EQ(mkfifo((Dir / "keep/pipe").c_str(), 0600), 0);
  std::vector<std::string> Asked;
  std::vector<std::pair<std::string, TPassedOver>> PassedOver;
  Stovrane.OnSelectEntry = [&](TStovrane&, const std::string& Path, bool IsFolder, bool& Select) {
    Asked.push_back(Path);
    // The veto is false for the folder "skip" and for any path holding ".log"; every other entry
    // is accepted.
    Select = !(IsFolder && Path == Dir.Path().string() + "/skip") && Path.find(".log") == std::string::npos;
  };
  Stovrane.OnPassedOver = [&](TStovrane&, const std::string& Folder, TPassedOver Kind) {
    PassedOver.emplace_back(Folder, Kind);
  };

  // Several files share a folder here, so the order is not fixed and the result is sorted before
  // comparing.
  TNames Selected = Select({"{D}/* /s"});
  std::sort(Selected.begin(), Selected.end());
  EXPECT_EQ(Selected, (TNames{"keep/k.txt", "real/r.txt"}));
  // Sorted too, so the comparison does not depend on the order of the walk.
  std::sort(PassedOver.begin(), PassedOver.end());
  EXPECT_EQ(PassedOver,
            (std::vector<std::pair<std::string, TPassedOver>>{{Dir.Path().string() + "/.config", poHiddenFolder},
                                                              {Dir.Path().string() + "/keep/pipe", poSpecialFile},
                                                              {Dir.Path().string() + "/link", poFolderLink}}));
  // A vetoed folder is never read, so its files are never put to the caller.
  EXPECT_EQ(std::count(Asked.begin(), Asked.end(), Dir.Path().string() + "/skip/s.txt"), 0)
      << "a vetoed folder is not read";

  // With hidden folders entered, .config is read and leaves the passed-over list; only the link
  // and the pipe stay.
  Stovrane.EnterHiddenFolders = true;
  PassedOver.clear();
  Selected = Select({"{D}/* /s"});
  std::sort(Selected.begin(), Selected.end());
  EXPECT_EQ(Selected, (TNames{".config/c.txt", "keep/k.txt", "real/r.txt"}));
  EXPECT_EQ(PassedOver.size(), 2U) << "the folder link and the pipe";
}

struct TArchiveCase : TNamedCase {
  const char* ArchiveName;
  // When false, the working folder is kept as it is, and the name must hold "{D}" to be full.
  bool FromTestFolder;  // the archive name is relative to the test folder
  bool ByNameOnly;      // the platform cannot tell file identity
};

class ArchiveExclusion : public SelectionTest, public ::testing::WithParamInterface<TArchiveCase> {};

TEST_P(ArchiveExclusion, ArchiveNeverSelected) {
  // Without file identity, exclusion must rest on comparing names once the dots are resolved. The
  // link cases keep identity, so a second name for the same file can be recognised.
  TFaultyPlatform Platform;
  Platform.NoFileIdentity = GetParam().ByNameOnly;
  Stovrane.SetPlatform(&Platform);
  CreateFiles({"bk/week.bck", "bk/a.txt"});
  fs::create_symlink("bk/week.bck", Dir.Path() / "alias.bck");
  // alias.bck and hard.bck are second names for bk/week.bck. They lie outside bk, so the line
  // never selects them itself; they only serve as archive names.
  fs::create_hard_link(Dir.Path() / "bk/week.bck", Dir.Path() / "hard.bck");
  TWorkingDir Cwd(GetParam().FromTestFolder ? Dir.Path() : fs::current_path());
  // In every spelling, only bk/a.txt is left: the archive being written is never stored.
  EXPECT_EQ(Select({"{D}/bk/*.* /s"}, GetParam().ArchiveName), (TNames{"bk/a.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Spellings, ArchiveExclusion,
                         ::testing::Values(TArchiveCase{"FullPath", "{D}/bk/week.bck", false, true},
                                           TArchiveCase{"Relative", "bk/week.bck", true, true},
                                           TArchiveCase{"RelativeWithDots", "./bk/../bk/week.bck", true, true},
                                           TArchiveCase{"FullPathWithDots", "{D}/bk/./../bk/week.bck", false, true},
                                           TArchiveCase{"SymbolicLink", "{D}/alias.bck", false, false},
                                           TArchiveCase{"HardLink", "{D}/hard.bck", false, false}),
                         CaseName());

TEST_F(SelectionTest, OtherArchiveNameExcludesNothing) {
  CreateFiles({"bk/week.bck", "bk/a.txt"});
  // week.bck is not the archive being written here, so it is stored like any other file.
  TNames Selected = Select({"{D}/bk/*.* /s"}, "{D}/bk/month.bck");
  std::sort(Selected.begin(), Selected.end());
  EXPECT_EQ(Selected, (TNames{"bk/a.txt", "bk/week.bck"}));
}

TEST_F(SelectionTest, IncrementalSkipsUnmarkedFilesUntilWrittenAgain) {
  if (!SupportsArchiveMark(Dir.Path().string())) GTEST_SKIP() << "no extended attributes here";
  CreateFiles({"a.txt", "b.txt"});
  // b.txt loses its mark, which makes it count as already stored for incremental runs.
  ClearArchiveMark(Stovrane, Dir / "b.txt");
  const TNames Lines = {"{D}/b.txt", "{D}/*.txt"};

  Stovrane.SetBackupMode(bmIncremental);
  // The incremental run skips b.txt even though the first line names it.
  EXPECT_EQ(Select(Lines), (TNames{"a.txt"}));
  Stovrane.SetBackupMode(bmAll);
  // Selecting all files ignores marks, so b.txt comes first because of the first line.
  EXPECT_EQ(Select(Lines), (TNames{"b.txt", "a.txt"}));

  // Writing b.txt again gives it back the mark, so the next incremental run stores it.
  WriteFile(Dir / "b.txt", "written again");
  Stovrane.SetBackupMode(bmIncremental);
  EXPECT_EQ(Select(Lines), (TNames{"b.txt", "a.txt"}));
}

}  // namespace
}  // namespace stovrane::test
