// The command-line program's path rules on Windows: "\" separates folders
// in patterns and stored names as "/" does, a drive is a root, and restore
// places files with the system's separator.
#include <gtest/gtest.h>

#include "cli/path_pattern.h"
#include "cli/restore_placement.h"

namespace stovrane::cli {
namespace {

// In these cases "\" and "/" are interchangeable and case is ignored. A pattern with a folder part
// needs that folder directly above the name, and a trailing separator admits folders only. A
// leading "\" anchors at the root with or without a drive. A drive in the pattern must be the
// path's drive, so a UNC path never matches it.
TEST(WindowsCliPaths, PatternsTakeBackslashesAndDrives) {
  const struct {
    const char* Pattern;
    const char* Path;
    bool IsFolder;
    bool Matches;
  } Cases[] = {{"*.o", "c:\\home\\src\\a.o", false, true},
               {"*.O", "c:\\home\\src\\a.o", false, true},
               {"src\\*.c", "c:\\p\\src\\a.c", false, true},
               {"src/*.c", "c:\\p\\src\\a.c", false, true},
               {"src\\*.c", "c:\\p\\src\\x\\a.c", false, false},
               {"build\\", "c:\\p\\build", true, true},
               {"build\\", "c:\\p\\build", false, false},
               {"\\home\\*", "c:\\home\\me", true, true},
               {"\\home\\*", "\\home\\me", true, true},
               {"\\home\\*", "c:\\srv\\home\\me", true, false},
               {"c:\\home\\**", "c:\\home\\me\\a.txt", false, true},
               {"C:\\home\\**", "c:\\home\\me\\a.txt", false, true},
               {"d:\\home\\**", "c:\\home\\me\\a.txt", false, false},
               {"c:\\home\\**", "\\\\srv\\share\\home\\a.txt", false, false}};
  for (const auto& Case : Cases)
    EXPECT_EQ(TPathPattern(Case.Pattern).Matches(Case.Path, Case.IsFolder), Case.Matches)
        << Case.Pattern << " on " << Case.Path;
  // A match on any folder along the path covers the files below it, but only on whole folder
  // names, so "docsx" is not "docs".
  TPathPatterns Patterns;
  Patterns.Add("docs");
  EXPECT_TRUE(Patterns.MatchesFileOrFolder("c:\\home\\docs\\a\\b.txt")) << "a folder that matches holds its files";
  EXPECT_FALSE(Patterns.MatchesFileOrFolder("c:\\home\\docsx\\b.txt"));
}

// The stored name is the target minus the restore folder. A set second flag keeps only the file
// name. The number drops that many leading folders and, past the number of folders, leaves no
// file. An empty folder with the first flag set keeps the full path, drive included.
TEST(WindowsCliPaths, RestorePlacementTakesEitherSeparator) {
  const struct {
    TPlacement Placement;
    const char* Target;  // as the component chose it
    const char* Stored;
    const char* Placed;  // "" when no file is left
  } Cases[] = {{{"out", false, false, 0}, "out\\home\\me\\a.txt", "\\home\\me\\a.txt", "out\\home\\me\\a.txt"},
               {{"out\\", false, true, 0}, "out\\home\\me\\a.txt", "\\home\\me\\a.txt", "out\\a.txt"},
               {{"out/", false, true, 0}, "out/home\\me\\a.txt", "\\home\\me\\a.txt", "out/a.txt"},
               {{"out", false, false, 2}, "out\\home\\me\\x\\a.txt", "\\home\\me\\x\\a.txt", "out\\x\\a.txt"},
               {{"out", false, false, 3}, "out\\home\\me\\a.txt", "\\home\\me\\a.txt", ""},
               {{"", true, false, 0}, "c:\\home\\me\\a.txt", "c:\\home\\me\\a.txt", "c:\\home\\me\\a.txt"}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(StoredPathOf(Case.Target, Case.Placement), Case.Stored) << Case.Target;
    // value_or("") maps the case where no file is left to "", so it compares against the table.
    EXPECT_EQ(PlacedName(Case.Target, Case.Placement).value_or(""), Case.Placed) << Case.Target;
  }
}

}  // namespace
}  // namespace stovrane::cli
