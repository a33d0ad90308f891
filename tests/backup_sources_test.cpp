// Sources a backup steps over when OnSourceProblem is assigned: each is
// named once with its kind and reason, and every other file is stored.
#include <filesystem>
#include <string>
#include <vector>

#include "support/backup_run.h"
#include "support/named_case.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// One OnSourceProblem call as the handler stores it, with Name already made relative.
struct TProblemSeen {
  std::string Name;  // below the source folder
  TSourceProblem Problem;
  std::string Reason;
};

// The fault that each parameterized case injects before the backup runs.
enum class TSourceFault {
  UnreadableInSizePass,
  UnreadableWhenStored,
  VanishedBeforeStored,
  Grew,
  Shrank,
  UnreadableFolder,
  NoMatch
};

// Reason is matched as a substring of the reported reason; Stored is compared with the names read
// back from the archive.
struct TSourceCase : TNamedCase {
  TSourceFault Fault;
  std::string Named;  // what the problem names, below the source folder
  TSourceProblem Problem;
  std::string Reason;  // a part of the reason
  TNames Stored;       // the entries stored whole
};

class SourceProblems : public BackupRunTest, public ::testing::WithParamInterface<TSourceCase> {
 protected:
  SourceProblems() {
    // Installed in the constructor so the TEST_F case below records problems too.
    Stovrane.OnSourceProblem = [this](TStovrane&, const std::string& Name, TSourceProblem Problem,
                                      const std::string& Reason) {
      // rfind at position 0 tests for a prefix, so the source folder is stripped only when Name
      // starts with it: Src("") + "b.txt" becomes "b.txt", and any other name is kept whole.
      Seen.push_back({Name.substr(Name.rfind(Src(""), 0) == 0 ? Src("").size() : 0), Problem, Reason});
    };
  }
  std::vector<TProblemSeen> Seen;
};

TEST_P(SourceProblems, NamedOnceAndTheRestStored) {
  const TSourceCase& Case = GetParam();
  // At 40000 bytes, a.txt spans three 16384-byte chunks, so OnChunk sees it more than once; Lines
  // holds the full paths of a, b and c in that order.
  TNames Lines = CreateSources({{"a.txt", RandomBytes(40000)}, {"b.txt", "bravo"}, {"c.txt", "charlie"}});
  const std::string First = Lines[0];
  switch (Case.Fault) {
    // Without FailOpenFromCall, every open of b.txt fails, so it is unreadable already while the
    // sizes are measured.
    case TSourceFault::UnreadableInSizePass: Faults.FailOpenOf = Lines[1]; break;
    case TSourceFault::UnreadableWhenStored:
      Faults.FailOpenOf = Lines[1];
      // Opens of b.txt fail from the second call on, so the first one, in the size pass, succeeds.
      Faults.FailOpenFromCall = 2;
      break;
    case TSourceFault::VanishedBeforeStored:
      OneThreadOnWindows(Stovrane);
      // b.txt is removed during a.txt's chunks, after it was counted, so it is missing when its
      // own turn comes.
      OnChunk = [&](const std::string& File, bool&) {
        if (File == First) fs::remove(Lines[1]);
      };
      break;
    case TSourceFault::Grew:
    case TSourceFault::Shrank:
      // Done flips on the first call, so a.txt is changed only once, at its first chunk.
      OnChunk = [&, Done = false](const std::string& File, bool&) mutable {
        if (File != First || std::exchange(Done, true)) return;
        // The 50000 bytes are more than the 40000 measured, and the cut to 20000 is fewer. In both
        // cases a.txt is still expected among the stored names.
        if (Case.Fault == TSourceFault::Grew)
          WriteFile(First, RandomBytes(50000));
        else
          fs::resize_file(First, 20000);
      };
      break;
    case TSourceFault::UnreadableFolder:
      // x.txt lies in a subfolder that the fault layer refuses, so only the recursive line added
      // below reaches it.
      WriteFile(Src("locked/x.txt"), "x");
      Faults.UnreadableFolder = Src("locked/");
      // The "/s" line makes the backup search locked/; its refusal is the one problem, and x.txt
      // is not among the stored names.
      Lines.push_back(Src("*.txt") + " /s");
      break;
    // A pattern that matches nothing is reported under the pattern's own text.
    case TSourceFault::NoMatch: Lines.push_back(Src("missing*.txt")); break;
  }

  // Every fault here is a problem with a single source, so the backup still succeeds with no error
  // code.
  EXPECT_TRUE(Stovrane.Backup(Lines, Dir / "out.bck"));
  EXPECT_EQ(Stovrane.ErrorCode(), ecNone);
  // Exactly one report, so a source that fails in both the size pass and the store pass is still
  // named only once.
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Name, Native(Case.Named));
  EXPECT_EQ(Seen[0].Problem, Case.Problem);
  EXPECT_NE(Seen[0].Reason.find(Case.Reason), std::string::npos) << Seen[0].Reason;
  EXPECT_EQ(StoredNames(Dir / "out.bck"), Case.Stored);
}

INSTANTIATE_TEST_SUITE_P(Faults, SourceProblems,
                         ::testing::Values(TSourceCase{"UnreadableInSizePass",
                                                       TSourceFault::UnreadableInSizePass,
                                                       "b.txt",
                                                       spFileUnreadable,
                                                       "not stored: Cannot open",
                                                       {"a.txt", "c.txt"}},
                                           TSourceCase{"UnreadableWhenStored",
                                                       TSourceFault::UnreadableWhenStored,
                                                       "b.txt",
                                                       spFileUnreadable,
                                                       "not stored: Cannot open",
                                                       {"a.txt", "c.txt"}},
                                           TSourceCase{"VanishedBeforeStored",
                                                       TSourceFault::VanishedBeforeStored,
                                                       "b.txt",
                                                       spFileVanished,
                                                       "went away",
                                                       {"a.txt", "c.txt"}},
                                           TSourceCase{"Grew",
                                                       TSourceFault::Grew,
                                                       "a.txt",
                                                       spFileChanged,
                                                       "grew while it was stored; the archive holds its first ",
                                                       {"a.txt", "b.txt", "c.txt"}},
                                           TSourceCase{"Shrank",
                                                       TSourceFault::Shrank,
                                                       "a.txt",
                                                       spFileChanged,
                                                       "shrank while it was stored",
                                                       {"a.txt", "b.txt", "c.txt"}},
                                           TSourceCase{"UnreadableFolder",
                                                       TSourceFault::UnreadableFolder,
                                                       "locked/",
                                                       spFolderUnreadable,
                                                       "not searched: Permission denied",
                                                       {"a.txt", "b.txt", "c.txt"}},
                                           TSourceCase{"NoMatch",
                                                       TSourceFault::NoMatch,
                                                       "missing*.txt",
                                                       spNoMatch,
                                                       "matches no file",
                                                       {"a.txt", "b.txt", "c.txt"}}),
                         CaseName());

// With marks refused and SetArchiveFlag set, the problem is reported once, naming the first file,
// a.txt, and not once per file, and the backup still succeeds.
TEST_F(SourceProblems, FileSystemWithoutMarksIsNamedOnce) {
  const TNames Lines = CreateSources({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
  Faults.RefuseMarks = true;
  Stovrane.SetArchiveFlag = true;
  EXPECT_TRUE(Stovrane.Backup(Lines, Dir / "out.bck"));
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Name, "a.txt");
  EXPECT_EQ(Seen[0].Problem, spMarksUnsupported);
  EXPECT_NE(Seen[0].Reason.find("stored by every incremental backup"), std::string::npos) << Seen[0].Reason;
}

}  // namespace
}  // namespace stovrane::test
