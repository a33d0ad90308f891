/*
 * Checks that a failed operation leaves an ErrorMessage holding the code's text, the file
 * concerned and the reason, while the OnError callback still gets only the code's fixed text. The
 * fixture sends platform calls through a TFaultyPlatform so that chosen opens and writes fail,
 * records each OnError call in Codes and Texts, and writes the one source file that the tests back
 * up. ExpectMessage checks that exactly one error was reported, that its code equals ErrorCode,
 * and that the message contains every listed part.
 */
#include "stovrane/platform.h"
#include "support/archive_builder.h"
#include "support/error_checks.h"
#include "support/faulty_platform.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

// ErrorMessage carries the code's text, the file and why; OnError still
// gets the code's fixed text.
class ErrorMessageTest : public ComponentTest {
 protected:
  ErrorMessageTest() {
    Stovrane.SetPlatform(&Faults);
    // The handler appends rather than overwrites, so ExpectMessage can tell one report from
    // several; tests that run a second operation clear both vectors first.
    Stovrane.OnError = [this](TStovrane&, int Code, const std::string& Text) {
      Codes.push_back(Code);
      Texts.push_back(Text);
    };
    WriteFile(Source, "alpha");
  }

  void ExpectMessage(int Code, const std::vector<std::string>& Parts) {
    EXPECT_EQ(Stovrane.ErrorCode(), Code);
    EXPECT_EQ(Codes, std::vector<int>{Code});
    EXPECT_EQ(Texts, std::vector<std::string>{ErrorText(Code)}) << "OnError keeps the fixed text";
    for (const std::string& Part : Parts)
      EXPECT_TRUE(Contains(Stovrane.ErrorMessage(), Part)) << Stovrane.ErrorMessage();
  }

  TFaultyPlatform Faults;
  const std::string Source = Dir / "src/a.txt";
  const std::string Archive = Dir / "x.bck";
  std::vector<int> Codes;
  std::vector<std::string> Texts;
};

// The reason is the system's own text, which differs between systems.
TEST_F(ErrorMessageTest, ArchiveThatCannotBeCreatedNamesItAndTheSystemsReason) {
  const std::string Named = "\"" + Dir / "no/such/x.bck" + "\": ";
  EXPECT_FALSE(Stovrane.Backup({Source}, Dir / "no/such/x.bck"));
  ExpectMessage(ecCannotWriteArchive, {"Cannot write to archive: ", Named});
  const std::string Message = Stovrane.ErrorMessage();
  // find gives where the quoted name starts, so the message must run past that position plus the
  // name's length: some reason text follows the name, whatever its wording.
  EXPECT_GT(Message.size(), Message.find(Named) + Named.size()) << "the reason follows the name: " << Message;
}

TEST_F(ErrorMessageTest, FileThatCannotBeReadNamesIt) {
  Faults.FailOpenOf = Source;
  Faults.FailOpenFromCall = 2;  // measured, then not opened to be stored
  EXPECT_FALSE(Stovrane.Backup({Source}, Archive));
  ExpectMessage(ecCannotReadFile, {"Cannot read file: ", Source});
}

TEST_F(ErrorMessageTest, DateTimeThatCannotBeWrittenToTheArchiveSaysSo) {
  Faults.FailWritesOf = Archive;
  // The writes that succeed cover the 12-byte header, the 4-byte name length and the name, so the
  // first write to fail is the date-time that follows; the code stays ecCannotReadFile and only
  // the message names the write.
  Faults.FailWritesAfter = 12 + 4 + static_cast<std::int64_t>(Source.size());  // header and entry name
  EXPECT_FALSE(Stovrane.Backup({Source}, Archive));
  ExpectMessage(ecCannotReadFile, {"Cannot write the date-time of \"" + Source + "\" to the archive: ", Archive});
}

TEST_F(ErrorMessageTest, FileThatCannotBeWrittenOnRestoreSaysSoNotThatItCannotBeRead) {
  ASSERT_TRUE(Stovrane.Backup({Source}, Archive));
  Codes.clear();
  Texts.clear();
  Faults.FailWritesOf = Dir / "out";
  // Zero lets no write under the restore folder through, so the first write of the restored file
  // fails with the platform's injected reason.
  Faults.FailWritesAfter = 0;
  EXPECT_FALSE(Stovrane.Restore(Archive, Dir / "out"));
  ExpectMessage(ecCannotReadFile, {"Cannot restore \"" + (Dir / "out/a.txt") + "\": ", "injected failure"});
  EXPECT_FALSE(Contains(Stovrane.ErrorMessage(), "Cannot read file")) << Stovrane.ErrorMessage();
}

TEST_F(ErrorMessageTest, DamagedArchiveNamesItAndWhatIsWrong) {
  // A valid one-file archive with four extra bytes after its end marker, which the message must
  // count.
  TArchiveBytes().Header("T", 1, 1).File("/a", 0, "a").EndMarker().Raw("tail").SaveTo(Archive);
  EXPECT_FALSE(Stovrane.Restore(Archive, Dir / "out"));
  ExpectMessage(ecInvalidArchiveType, {"Invalid archive type: ", Archive, "4 bytes after the end marker"});

  Codes.clear();
  Texts.clear();
  WriteFile(Archive, "no");
  std::string Title;
  // A two-byte file is shorter than a 12-byte header; GetArchiveInfo reports it with the same code
  // and names the archive.
  Stovrane.GetArchiveInfo(Archive, nullptr, Title);
  ExpectMessage(ecInvalidArchiveType, {"Invalid archive type: ", Archive});
}

TEST_F(ErrorMessageTest, ANewOperationClearsTheMessage) {
  EXPECT_FALSE(Stovrane.Backup({Source}, Dir / "no/such/x.bck"));
  EXPECT_FALSE(Stovrane.ErrorMessage().empty());
  // The successful backup must reset the message left by the failed one.
  EXPECT_TRUE(Stovrane.Backup({Source}, Archive));
  EXPECT_EQ(Stovrane.ErrorMessage(), "");
}

}  // namespace
}  // namespace stovrane::test
