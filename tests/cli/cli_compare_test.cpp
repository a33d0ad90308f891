// End to end: stovrane compare names each file that differs from the disk,
// and why, and leaves no temporary file behind.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// Each case names a file under src, the change made after the backup, and the text compare must
// print for it; the same table builds the tree, applies the changes and checks the report.
TEST_F(CliTest, CompareNamesEachDifferenceAfterAChange) {
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Change;
    const char* Difference;  // empty: the file stays the same
  } Cases[] = {
      {"same.txt", nullptr, ""},
      {"contents.txt", [this](const std::string& Name) { MakeFile(Name, "AAAA"); }, "contents differ"},
      {"size.txt", [this](const std::string& Name) { MakeFile(Name, "longer now"); },
       "size differs (archive 4, disk 10 bytes)"},
      {"time.txt", [this](const std::string& Name) { MakeFile(Name, "aaaa", LocalTime(2011, 3, 4, 10, 20, 30)); },
       "modification time differs"},
      {"gone.txt", [this](const std::string& Name) { fs::remove(At(Name)); }, "missing on disk"},
      // What the catalogue records besides the contents.
      {"mode.txt", [this](const std::string& Name) { fs::permissions(At(Name), fs::perms(0600)); },
       "mode differs (archive 0644, disk 0600)"},
      {"owner.txt", [this](const std::string& Name) { ASSERT_EQ(::chown(At(Name).c_str(), 1234, 5678), 0); },
       "owner differs (archive 0:0, disk 1234:5678)"},
      {"link",
       [this](const std::string& Name) {
         fs::remove(At(Name));
         fs::create_symlink("size.txt", At(Name));
       },
       "link target differs (archive same.txt, disk size.txt)"},
  };
  for (const auto& Case : Cases) {
    const std::string Name = std::string("src/") + Case.Name;
    // The link is made pointing at same.txt instead of being written, and its case later points it
    // at size.txt.
    if (Name == "src/link") {
      fs::create_symlink("same.txt", At(Name));
      continue;
    }
    MakeFile(Name, "aaaa");
    // Every file starts at 0644, so mode.txt's change to 0600 gives exactly the expected mode
    // text.
    fs::permissions(At(Name), fs::perms(0644));
  }
  // With nothing changed yet, compare must find no difference and exit 0.
  ASSERT_EQ(Run({"backup", "-o", "x.bck", "-r", "src"}).ExitStatus, 0);
  const TProgramResult Unchanged = Run({"compare", "x.bck"});
  EXPECT_EQ(Unchanged.ExitStatus, 0) << Unchanged.Out << Unchanged.Err;
  EXPECT_NE(Unchanged.Out.find("Compared 7 files: 0 differ"), std::string::npos) << Unchanged.Out;

  for (const auto& Case : Cases)
    if (Case.Change) Case.Change(std::string("src/") + Case.Name);
  const TProgramResult Compare = Run({"compare", "x.bck"});
  // Status 4 stands for differences found, as the subset run below also shows.
  EXPECT_EQ(Compare.ExitStatus, 4) << Compare.Err;
  for (const auto& Case : Cases) {
    const std::string Prefix = At(std::string("src/") + Case.Name) + ": ";
    // An unchanged file must not appear in the report at all; a changed one needs its exact line
    // with the newline, so a longer message with the same start does not pass.
    if (*Case.Difference == '\0')
      EXPECT_EQ(Compare.Out.find(Prefix), std::string::npos) << Compare.Out;
    else
      EXPECT_NE(Compare.Out.find(Prefix + Case.Difference + "\n"), std::string::npos) << Compare.Out;
  }
  EXPECT_TRUE(TemporaryFiles().empty()) << "the private folder is removed";

  // Naming entries limits the compare to them: of same.txt and time.txt only the latter differs.
  const TProgramResult Subset = Run({"compare", "x.bck", "same.txt", "time.txt"});
  EXPECT_EQ(Subset.ExitStatus, 4);
  EXPECT_NE(Subset.Out.find("Compared 2 files: 1 differ"), std::string::npos) << Subset.Out;
}

}  // namespace
}  // namespace stovrane::test
