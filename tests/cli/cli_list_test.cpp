// stovrane list of an archive with a catalogue: read from the catalogue
// alone, with -l showing mode, owner, size, time as tar -tv does, and JSON.
#include <sys/stat.h>

#include <string>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

class CliList : public CliTest {
 protected:
  void SetUp() override {
    MakeFile("src/key", "secret");
    ::chmod(At("src/key").c_str(), 0600);
    MakeFile("src/tab\tname", "x");
    ASSERT_EQ(Run({"backup", "-o", "a.bck", "-r", "src"}).ExitStatus, 0);
  }
};

TEST_F(CliList, LongListingShowsModeOwnerSizeAndName) {
  const TProgramResult Result = Run({"list", "-l", "a.bck"});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Err;
  EXPECT_NE(Result.Out.find("-rw------- "), std::string::npos) << Result.Out;
  EXPECT_NE(Result.Out.find("6  " + At("src/key") + "\n"), std::string::npos) << Result.Out;
  EXPECT_EQ(Result.Out.find("src/tab\tname"), std::string::npos) << "a TAB in a name is shown escaped";
  // Every row's date-time starts under the head's.
  const std::size_t Head = Result.Out.find("Mode ");
  ASSERT_NE(Head, std::string::npos) << Result.Out;
  const std::size_t Column = Result.Out.find("Date-time", Head) - Head;
  for (std::size_t Row = Result.Out.find('\n', Head) + 1; Row < Result.Out.size(); Row = Result.Out.find('\n', Row) + 1)
    EXPECT_EQ(Result.Out.substr(Row + Column, 2), "20") << Result.Out.substr(Row, Result.Out.find('\n', Row) - Row);
}

TEST_F(CliList, JsonCarriesTheCatalogueFields) {
  const TProgramResult Result = Run({"list", "--json", "a.bck", "**/key"});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Err;
  EXPECT_NE(Result.Out.find("\"catalogue\":true"), std::string::npos) << Result.Out;
  EXPECT_NE(Result.Out.find("\",\"size\":6,\"type\":\"file\",\"mode\":384,"), std::string::npos) << Result.Out;
  EXPECT_EQ(Result.Out.find("tab"), std::string::npos) << "only the files the pattern matches";
}

}  // namespace
}  // namespace stovrane::test
