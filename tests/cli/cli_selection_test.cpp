// End to end: what stovrane backup selects from a home-like tree (dot
// folders entered, exclusions applied while walking) and what it says it
// passed over.
#include <sys/stat.h>

#include <filesystem>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// Contents of home/.cache/CACHEDIR.TAG. With --exclude-caches the fourth run expects .cache and
// its tag left out, while home/fake, whose tag begins with a different signature line, is stored
// whole.
const std::string CacheTag = "Signature: 8a477f597d28d172789f06886806bc55\n# a cache\n";

class CliSelection : public CliTest {
 protected:
  // Builds the home-like tree shared by the selection tests; each listed file holds its own path
  // as content. home/link is a folder link and home/docs/pipe a FIFO, which is the one special
  // file that every summary below counts.
  CliSelection() {
    for (const char* File : {"home/.config/app.conf", "home/.ssh/id", "home/docs/a.txt", "home/docs/b.o",
                             "home/docs/.git/HEAD", "home/build/x.txt", "home/.cache/blob", "home/fake/blob"})
      MakeFile(File, File);
    MakeFile("home/.cache/CACHEDIR.TAG", CacheTag);
    MakeFile("home/fake/CACHEDIR.TAG", "Signature: not the one");
    // The target is relative, so it resolves from home/ and the link points at home/docs.
    fs::create_directory_symlink("docs", At("home/link"));
    EXPECT_EQ(mkfifo(At("home/docs/pipe").c_str(), 0600), 0);
    // Holds a comment line and a blank line as well as two patterns, so the fourth run checks that
    // --exclude-from skips both and then excludes exactly what the third run's *.o and build/
    // exclude.
    MakeFile("patterns", "# build output\n*.o\n\nbuild/\n");
  }
};

// One backup run: its extra options, the paths the listing must and must not show, and a piece of
// standard output that must appear.
struct TSelectionRun {
  std::vector<std::string> Options;
  std::vector<std::string> Stored;     // below home
  std::vector<std::string> NotStored;  // below home
  std::string Summary;                 // the line about what was passed over
};

TEST_F(CliSelection, HomeTreeWithDotFoldersCachesAndExclusions) {
  const std::vector<TSelectionRun> Runs = {
      {{},
       {".config/app.conf", ".ssh/id", "docs/.git/HEAD", "docs/b.o", "build/x.txt", ".cache/blob", "link"},
       {"link/a.txt"},
       "Passed over 1 special file (pipes, sockets, devices); -v names each"},
      {{"--skip-hidden"},
       {"docs/a.txt", "fake/blob"},
       {".config/app.conf", ".ssh/id", "docs/.git/HEAD", ".cache/blob"},
       "Passed over 4 hidden folders, 1 special file"},
      {{"--exclude", "*.o", "--exclude", "build/", "--exclude", "**/.ssh/**"},
       {"docs/a.txt", ".config/app.conf"},
       {"docs/b.o", "build/x.txt", ".ssh/id"},
       "Passed over 1 special file"},
      {{"--exclude-from", "patterns", "--exclude-caches"},
       {"fake/blob", "fake/CACHEDIR.TAG", ".ssh/id"},
       {"docs/b.o", "build/x.txt", ".cache/blob", ".cache/CACHEDIR.TAG"},
       "Passed over 1 special file"},
      {{"--exclude", "/nowhere/*", "--exclude", At("home/docs") + "/"}, {".ssh/id"}, {"docs/a.txt"}, ""},
  };
  for (const TSelectionRun& Case : Runs) {
    // The case's options are appended after these fixed arguments, so every run backs up the same
    // root with the same output name.
    std::vector<std::string> Arguments = {"backup", "-o", "home.bck", "--file-ids", "-r", "home"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TProgramResult Backup = Run(Arguments);
    // Failure messages name a run by its first option, or "defaults" when it has none.
    const std::string Label = Case.Options.empty() ? "defaults" : Case.Options.front();
    ASSERT_EQ(Backup.ExitStatus, 0) << Label << ": " << Backup.Err;
    EXPECT_NE(Backup.Out.find(Case.Summary), std::string::npos) << Label << ": " << Backup.Out;
    // The search includes the trailing newline, so a name must end a listed line: "home/link" is
    // not found inside the line "home/link/a.txt".
    const std::string Listed = Run({"list", "home.bck"}).Out;
    for (const std::string& Name : Case.Stored)
      EXPECT_NE(Listed.find(At("home/" + Name) + "\n"), std::string::npos) << Label << ": " << Name;
    for (const std::string& Name : Case.NotStored)
      EXPECT_EQ(Listed.find(At("home/" + Name) + "\n"), std::string::npos) << Label << ": " << Name;
  }
}

// Without the catalogue a folder link is passed over; with it, it is kept as a link.
TEST_F(CliSelection, VerboseNamesEachFolderPassedOver) {
  // With -v every passed-over item is named on its own line, including the folder link that
  // --no-catalogue makes the walk skip.
  const TProgramResult Backup =
      Run({"backup", "-o", "home.bck", "-v", "--skip-hidden", "--no-catalogue", "-r", "home"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  for (const std::string& Line :
       {"passed over hidden folder: " + At("home/.ssh"), "passed over hidden folder: " + At("home/docs/.git"),
        "passed over folder link: " + At("home/link"), "passed over special file: " + At("home/docs/pipe")})
    EXPECT_NE(Backup.Out.find(Line + "\n"), std::string::npos) << Backup.Out;
}

// /dev/pts is a file system of its own wherever pseudo-terminals are
// mounted; the mask matches nothing, so only the walk itself is seen.
TEST_F(CliTest, OneFileSystemDoesNotEnterMountPoints) {
  // Equal st_dev values for /dev and /dev/pts mean one file system, so nothing would be passed
  // over and the test is skipped.
  struct stat Dev {};
  struct stat Pts {};
  if (stat("/dev", &Dev) != 0 || stat("/dev/pts", &Pts) != 0 || Dev.st_dev == Pts.st_dev)
    GTEST_SKIP() << "/dev/pts is not a mount point here";
  const TProgramResult Backup = Run({"backup", "-o", "x.bck", "-v", "--one-file-system", "/dev/no-such-name-* /s"});
  EXPECT_EQ(Backup.ExitStatus, 3) << Backup.Err;  // the mask matches no file
  EXPECT_NE(Backup.Out.find("passed over other file system: /dev/pts\n"), std::string::npos) << Backup.Out;
}

// The exclusion file that cannot be read ends the run with status 1, the message names it, and no
// archive file is left behind.
TEST_F(CliSelection, MissingExclusionFileFailsNamingIt) {
  const TProgramResult Backup = Run({"backup", "-o", "home.bck", "--exclude-from", "absent", "-r", "home"});
  EXPECT_EQ(Backup.ExitStatus, 1);
  EXPECT_NE(Backup.Err.find("absent"), std::string::npos) << Backup.Err;
  EXPECT_FALSE(fs::exists(At("home.bck")));
}

}  // namespace
}  // namespace stovrane::test
