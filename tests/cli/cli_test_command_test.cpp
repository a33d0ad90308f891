// End to end: "stovrane test" passes intact archives and names the damaged
// entry of a truncated or corrupted one.
#include <cstring>
#include <filesystem>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

class CliTestCommand : public CliTest {
 protected:
  void SetUp() override {
    MakeFile("src/first.txt", TextBytes(40000));
    MakeFile("src/second.txt", TextBytes(40000));
    const TProgramResult Backup =
        Run({"backup", "-o", "good.bck", "--no-catalogue", "src/first.txt", "src/second.txt"});
    ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
    Bytes = ReadFile(At("good.bck"));
  }
  // Offset of the first chunk record of the entry named Name.
  std::size_t FirstRecordOf(const std::string& Name) const {
    const std::size_t NameAt = Bytes.find(Name);
    EXPECT_NE(NameAt, std::string::npos);
    return NameAt + Name.size() + 4 + 4;  // behind the date-time and the block signature
  }
  std::string Bytes;
};

TEST_F(CliTestCommand, IntactArchivePasses) {
  const TProgramResult Result = Run({"test", "good.bck"});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Err;
  EXPECT_NE(Result.Out.find("good.bck: OK, 2 files"), std::string::npos) << Result.Out;
  EXPECT_EQ(Result.Err, "");
}

TEST_F(CliTestCommand, TruncatedArchiveFailsNamingTheEntry) {
  // Behind the end marker, the end of block and part of the last record.
  WriteFile(At("cut.bck"), Bytes.substr(0, Bytes.size() - 12));
  const TProgramResult Result = Run({"test", "cut.bck"});
  EXPECT_EQ(Result.ExitStatus, 1);
  EXPECT_NE(Result.Err.find("cut.bck is damaged"), std::string::npos) << Result.Err;
  EXPECT_NE(Result.Err.find("(entry " + At("src/second.txt") + ")"), std::string::npos) << Result.Err;

  // Cut where the end marker is due: every entry is whole, the archive is not.
  WriteFile(At("cut.bck"), Bytes.substr(0, Bytes.size() - 4));
  const TProgramResult NoEnd = Run({"test", "cut.bck"});
  EXPECT_EQ(NoEnd.ExitStatus, 1);
  EXPECT_NE(NoEnd.Err.find("no end marker"), std::string::npos) << NoEnd.Err;
}

TEST_F(CliTestCommand, CorruptedRecordFailsNamingTheEntry) {
  const std::size_t Record = FirstRecordOf(At("src/second.txt"));
  std::int32_t Length = 0;
  std::memcpy(&Length, Bytes.data() + Record, 4);
  ASSERT_GT(Length, 4) << "a compressed record";
  Bytes[Record + 4 + static_cast<std::size_t>(Length) - 1] ^= 0x5A;  // its Adler-32 no longer matches
  WriteFile(At("bad.bck"), Bytes);

  const TProgramResult Result = Run({"test", "bad.bck"});
  EXPECT_EQ(Result.ExitStatus, 1);
  EXPECT_NE(Result.Err.find("bad.bck is damaged: Compression error (entry " + At("src/second.txt") + ")"),
            std::string::npos)
      << Result.Err;
}

// With the catalogue (the default), a changed byte of a raw chunk, which no
// Adler-32 covers, is found and named.
TEST_F(CliTestCommand, ChangedRawByteFailsNamingTheFile) {
  MakeFile("src/random.bin", RandomBytes(50000, 3));
  ASSERT_EQ(Run({"backup", "-o", "raw.bck", "src/random.bin"}).ExitStatus, 0);
  const TProgramResult Good = Run({"test", "raw.bck"});
  EXPECT_EQ(Good.ExitStatus, 0) << Good.Err;
  EXPECT_NE(Good.Out.find("every file and volume matches the catalogue"), std::string::npos) << Good.Out;

  std::string Raw = ReadFile(At("raw.bck"));
  const std::size_t Name = Raw.find(At("src/random.bin"));
  ASSERT_NE(Name, std::string::npos);
  Raw[Name + At("src/random.bin").size() + 4 + 4 + 4 + 100] ^= 0x01;  // inside the first chunk, stored raw
  WriteFile(At("raw.bck"), Raw);
  const TProgramResult Result = Run({"test", "raw.bck"});
  EXPECT_EQ(Result.ExitStatus, 1);
  EXPECT_NE(Result.Err.find("do not match the catalogue's checksum (entry " + At("src/random.bin") + ")"),
            std::string::npos)
      << Result.Err;

  // Restore checks the file as it writes it and leaves it out.
  const TProgramResult Restored = Run({"restore", "raw.bck", "--to", "out"});
  EXPECT_NE(Restored.ExitStatus, 0);
  EXPECT_NE(Restored.Err.find("random.bin"), std::string::npos) << Restored.Err;
  EXPECT_NE(Restored.Err.find("do not match the catalogue's checksum"), std::string::npos) << Restored.Err;
  std::error_code NoFolder;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(At("out"), NoFolder)) {
    EXPECT_FALSE(Entry.is_regular_file()) << Entry.path();
  }
}

}  // namespace
}  // namespace stovrane::test
