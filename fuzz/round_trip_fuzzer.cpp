// Write then read: files made from the input are backed up (into the
// caller's stream, or into volume files with a size limit) at a chosen
// level, with or without the file-ID list, then listed, tested and
// restored. What comes back must be what went in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "stovrane/backup.h"

namespace fs = std::filesystem;
using stovrane::fuzz::Expect;

namespace {

struct TSourceFile {
  fs::path Path;
  std::string Bytes;
};

// Printable name characters besides letters, including blanks and the
// characters that mean something in a file pattern or a file-ID line.
constexpr char NameCharacters[] = "abcXYZ019 .-_=*?[]#%!~,;";

std::string FileName(FuzzedDataProvider& Input, std::size_t Index) {
  std::string Name = "f" + std::to_string(Index);
  const std::size_t Extra = Input.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t I = 0; I < Extra; ++I)
    Name += NameCharacters[Input.ConsumeIntegralInRange<std::size_t>(0, sizeof NameCharacters - 2)];
  return Name;
}

// A piece of the input repeated, so that small inputs reach several chunks
// (and volumes); at most LargestFile bytes, to keep runs quick.
constexpr std::size_t LargestFile = 100000;

std::string Contents(FuzzedDataProvider& Input) {
  const int Times = Input.ConsumeIntegralInRange(1, 2048);
  const std::string Piece = Input.ConsumeRandomLengthString(4096);
  std::string Bytes;
  for (int I = 0; I < Times && Bytes.size() < LargestFile; ++I) Bytes += Piece;
  if (Bytes.size() > LargestFile) Bytes.resize(LargestFile);
  return Bytes;
}

std::vector<TSourceFile> MakeFiles(FuzzedDataProvider& Input, const fs::path& Root) {
  std::vector<TSourceFile> Files(Input.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (std::size_t I = 0; I < Files.size(); ++I) {
    const fs::path Folder = Input.ConsumeBool() ? Root / "sub" : Root;
    fs::create_directories(Folder);
    Files[I].Path = Folder / FileName(Input, I);
    Files[I].Bytes = Contents(Input);
    std::ofstream(Files[I].Path, std::ios::binary).write(Files[I].Bytes.data(), Files[I].Bytes.size());
  }
  return Files;
}

std::string ReadAll(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace stovrane;
  FuzzedDataProvider Input(Data, Size);
  fuzz::TSilentHost Host;
  fuzz::Scratch().Empty();
  const fs::path Source = fuzz::Scratch().Path() / "source";
  const fs::path Target = fuzz::Scratch().Path() / "target";
  fs::create_directories(Source);

  TStovrane Writer;
  Writer.SetHostServices(&Host);
  Writer.CompressionLevel = static_cast<TCompressionLevel>(Input.ConsumeIntegralInRange(0, 3));
  Writer.SaveFileID = Input.ConsumeBool();
  const bool ToVolumes = Input.ConsumeBool();
  Writer.MaxSize = ToVolumes ? Input.ConsumeIntegralInRange<std::int32_t>(16489, 80000) : 0;
  Writer.BackupTitle = Input.ConsumeRandomLengthString(300);
  Writer.OnNeedDisk = [](TStovrane&, std::uint16_t, bool& Continue) { Continue = true; };
  const std::vector<TSourceFile> Files = MakeFiles(Input, Source);

  std::stringstream Stream;
  Writer.OutStream = &Stream;
  const std::string Archive = ToVolumes ? (fuzz::Scratch().Path() / "archive.bck").string() : ":STREAM";
  Expect(Writer.Backup({Source.string() + "/*.* /s"}, Archive), "Backup failed");
  Expect(Writer.FilesProcessed() == static_cast<std::int32_t>(Files.size()), "Backup stored another number of files");

  TStovrane Reader;
  Reader.SetHostServices(&Host);
  Reader.InStream = &Stream;
  Reader.OnNeedDisk = Writer.OnNeedDisk;
  std::vector<std::string> FileIDs;
  std::string Title;
  Reader.GetArchiveInfo(Archive, &FileIDs, Title);
  Expect(Reader.ErrorCode() == ecNone, "GetArchiveInfo failed");
  Expect(Title == Writer.BackupTitle, "the title changed");
  Expect(Reader.FileCount() == Writer.FileCount() && Reader.TotalSize() == Writer.TotalSize(),
         "the header's totals changed");
  // A list that continues on the next volume is read only as far as the
  // first volume holds it.
  const std::size_t Lines = Writer.SaveFileID ? Files.size() : 0;
  Expect(ToVolumes ? FileIDs.size() <= Lines : FileIDs.size() == Lines, "the file-ID list has another number of lines");

  Stream.clear();
  Stream.seekg(0);
  const TArchiveTestResult Test = Reader.TestArchive(Archive);
  Expect(Test.Intact && Test.Entries == static_cast<std::int32_t>(Files.size()), "TestArchive found damage");

  Stream.clear();
  Stream.seekg(0);
  Reader.RestoreFullPath = true;
  Expect(Reader.Restore(Archive, Target.string()), "Restore failed");
  Expect(Reader.FilesProcessed() == static_cast<std::int32_t>(Files.size()),
         "Restore restored another number of files");
  for (const TSourceFile& File : Files)
    Expect(ReadAll(Target / File.Path.relative_path()) == File.Bytes, "a restored file differs: " + File.Path.string());
  return 0;
}
