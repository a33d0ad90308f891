// Names of this system that Windows does not allow, stored as they are.
#include <string>

#include "support/archive_walker.h"
#include "support/backup_run.h"

namespace stovrane::test {
namespace {

using BackupNamesTest = BackupRunTest;

// Names on this system may end in blanks: the entry keeps the real name, so
// that a restore cannot land on another file.
TEST_F(BackupNamesTest, NameEndingInBlankStoredAsItIs) {
  CreateSources({{"a.txt ", "with blank"}, {"a.txt", "without"}});
  Stovrane.SaveFileID = true;
  ASSERT_TRUE(Stovrane.Backup({Src("a.txt*")}, Dir / "x.bck"));
  const TWalkedArchive Archive = WalkArchiveFile(Dir / "x.bck");
  ASSERT_EQ(Archive.Entries.size(), 3u);
  for (std::size_t Index = 1; Index < 3; ++Index)
    EXPECT_EQ(Archive.Entries[Index].Data, ReadFile(Archive.Entries[Index].Name)) << Archive.Entries[Index].Name;
  EXPECT_NE(Archive.Entries[1].Name, Archive.Entries[2].Name);
  const std::string& List = Archive.Entries[0].Data;
  EXPECT_NE(List.find(Src("a.txt ") + "\t"), std::string::npos) << List;
  EXPECT_NE(List.find(Src("a.txt") + "\t"), std::string::npos) << List;
}

}  // namespace
}  // namespace stovrane::test
