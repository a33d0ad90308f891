// The command-line program's rules on text and paths: terminal escaping and
// widths, path patterns, where restore places a file.
#include <gtest/gtest.h>

#include "cli/path_pattern.h"
#include "cli/progress_display.h"
#include "cli/restore_placement.h"
#include "cli/utf8_text.h"

namespace stovrane::cli {
namespace {

// Newline, tab, carriage return and ESC become backslash escapes, so a stored name cannot begin a
// new output line such as a fake "Files:" line. DEL and the two-byte C1 character are escaped by
// code point (\x9B, not two bytes), invalid UTF-8 bytes as \xE9, and valid UTF-8 passes through
// unchanged.
TEST(TerminalTextTest, ControlCharactersAndInvalidBytesAreEscaped) {
  const struct {
    std::string Text;
    std::string Shown;
  } Cases[] = {{"plain.txt", "plain.txt"},
               {"title\nFiles:      999", "title\\nFiles:      999"},
               {"a\tb\rc\x1b[2J", "a\\tb\\rc\\x1B[2J"},
               {"del\x7f", "del\\x7F"},
               {"c1\xc2\x9b", "c1\\x9B"},
               {"latin1 \xe9t\xe9", "latin1 \\xE9t\\xE9"},
               {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"}};
  for (const auto& Case : Cases) EXPECT_EQ(TerminalText(Case.Text), Case.Shown) << Case.Shown;
}

TEST(TerminalTextTest, NamesAreShortenedOnCharacterBoundariesByWidth) {
  // Each of these three characters takes two columns: 3 × 2 = 6.
  const std::string Japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // three wide characters
  EXPECT_EQ(DisplayWidth(Japanese), 6U);
  EXPECT_EQ(DisplayWidth("e\xcc\x81"), 1U) << "a combining accent takes no column";
  const std::string Name = "/home/\xc3\xa9t\xc3\xa9/" + Japanese + ".txt";
  // For every width from 0 to 24 the shortened name fits, and TerminalText leaving it unchanged
  // shows that no multi-byte sequence was split.
  for (std::size_t Width = 0; Width <= 24; ++Width) {
    const std::string Fitted = FitFromLeft(Name, Width);
    EXPECT_LE(DisplayWidth(Fitted), Width) << Width;
    EXPECT_EQ(TerminalText(Fitted), Fitted) << "no character cut in two at width " << Width;
  }
  // Width 9: "..." takes 3, the last wide character 2 and ".txt" 4, which makes 9, so the wide
  // character before it (2 more columns) is dropped.
  EXPECT_EQ(FitFromLeft(Name, 9), "...\xe8\xaa\x9e.txt");
  // A progress line built on a path of nine wide characters must also come out with every
  // character whole.
  const std::string Line = RenderProgressLine(42, "/tmp/" + Japanese + Japanese + Japanese, 1, 4, 2.0, 40);
  EXPECT_EQ(TerminalText(Line), Line);
}

TEST(PathPatternTest, GlobsOnPaths) {
  const struct {
    const char* Pattern;
    const char* Path;
    bool IsFolder;
    bool Matches;
  } Cases[] = {{"*.o", "/home/me/src/a.o", false, true},
               {"*.o", "/home/me/src/a.c", false, false},
               {"build/", "/home/me/build", true, true},
               {"build/", "/home/me/build", false, false},
               {"src/*.c", "/home/me/src/a.c", false, true},
               {"src/*.c", "/home/me/src/x/a.c", false, false},
               {"src/**/*.c", "/p/src/x/y/a.c", false, true},
               {"src/**/*.c", "/p/src/a.c", false, true},
               {"/home/*", "/home/me", true, true},
               {"/home/*", "/srv/home/me", true, false},
               {"**/.cache/**", "/h/.cache/a/b", false, true},
               {"?.txt", "/a/bb.txt", false, false},
               {"[ab].txt", "/x/b.txt", false, true},
               {".*", "/h/.ssh", true, true}};
  for (const auto& Case : Cases)
    EXPECT_EQ(TPathPattern(Case.Pattern).Matches(Case.Path, Case.IsFolder), Case.Matches)
        << Case.Pattern << " on " << Case.Path;
  // A pattern that matches any folder on the path also matches the files below it; components
  // compare whole, so "docs" does not match "docsx".
  TPathPatterns Patterns;
  Patterns.Add("docs");
  EXPECT_TRUE(Patterns.MatchesFileOrFolder("/home/me/docs/a/b.txt")) << "a folder that matches holds its files";
  EXPECT_FALSE(Patterns.MatchesFileOrFolder("/home/me/docsx/b.txt"));
}

// In case 2 the set third field keeps only the file name. A fourth field of 2 drops /home/me; one
// of 3 needs more folders than /home/me/a.txt has, so no name is left (nullopt, shown as ""). Case
// 6, with an empty first field and a set second, places the file at its stored path.
TEST(RestorePlacementTest, FoldersKeptStrippedOrDropped) {
  const struct {
    TPlacement Placement;
    const char* Target;  // as the component chose it
    const char* Stored;
    const char* Placed;  // "" when no file is left
  } Cases[] = {{{"out", false, false, 0}, "out/home/me/a.txt", "/home/me/a.txt", "out/home/me/a.txt"},
               {{"out/", false, true, 0}, "out/home/me/a.txt", "/home/me/a.txt", "out/a.txt"},
               {{"out", false, false, 2}, "out/home/me/x/a.txt", "/home/me/x/a.txt", "out/x/a.txt"},
               {{"out", false, false, 3}, "out/home/me/a.txt", "/home/me/a.txt", ""},
               {{"out", false, true, 0}, "out/x/../a.txt", "/x/../a.txt", "out/x/../a.txt"},
               {{"", true, false, 0}, "/home/me/a.txt", "/home/me/a.txt", "/home/me/a.txt"}};
  // Each case checks both directions: StoredPathOf recovers the stored name from the target, and
  // PlacedName gives where the file finally goes.
  for (const auto& Case : Cases) {
    EXPECT_EQ(StoredPathOf(Case.Target, Case.Placement), Case.Stored) << Case.Target;
    EXPECT_EQ(PlacedName(Case.Target, Case.Placement).value_or(""), Case.Placed) << Case.Target;
  }
}

}  // namespace
}  // namespace stovrane::cli
