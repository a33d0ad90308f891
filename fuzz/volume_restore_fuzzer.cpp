// TestArchive and Restore of an archive file spread over volumes, made
// from arbitrary bytes cut the way the writer cuts volumes: each volume
// ends right behind a volume-switch text and the next one bears that
// text's digits. Disk requests are granted a few times per operation. As
// for the stream: the test's verdict agrees with itself, only the
// component's exception leaves Restore (none for an archive found intact),
// it ends idle, and nothing lands outside the restore folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stovrane/backup.h"

namespace fs = std::filesystem;

namespace {

const std::string SwitchText = "NEXT:DISK";
constexpr std::size_t SwitchTextLength = 12;  // "NEXT:DISK" and three digits
constexpr int GrantedRequests = 4;

void WriteVolume(const fs::path& File, const std::string& Bytes) {
  std::ofstream(File, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Writes the volumes of Bytes; the first is First, the others lie beside it
// under the name the reader forms from each switch text.
void WriteVolumes(const std::string& Bytes, const fs::path& First) {
  fs::path Volume = First;
  std::size_t Start = 0;
  for (std::size_t At = Bytes.find(SwitchText); At != std::string::npos && At + SwitchTextLength <= Bytes.size();
       At = Bytes.find(SwitchText, Start)) {
    WriteVolume(Volume, Bytes.substr(Start, At + SwitchTextLength - Start));
    const std::string Digits = Bytes.substr(At + SwitchText.size(), 3);
    if (Digits.find_first_of(std::string("/\0", 2)) != std::string::npos) return;
    Volume = First.parent_path() / (First.stem().string() + "." + Digits);
    Start = At + SwitchTextLength;
  }
  WriteVolume(Volume, Bytes.substr(Start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace stovrane;
  static const fuzz::TRestoreJail Jail;
  const fs::path Volumes = fuzz::Scratch().Path() / "volumes";
  fs::remove_all(Volumes);
  fs::create_directories(Volumes);
  const fs::path Archive = Volumes / "archive.bck";
  WriteVolumes(std::string(reinterpret_cast<const char*>(Data), Size), Archive);

  fuzz::TSilentHost Host;
  TStovrane Stovrane;
  Stovrane.SetHostServices(&Host);
  Stovrane.RestoreFullPath = true;
  int Requests = 0;
  Stovrane.OnNeedDisk = [&Requests](TStovrane&, std::uint16_t, bool& Continue) {
    Continue = ++Requests <= GrantedRequests;
  };
  const bool Intact = fuzz::TestIsConsistent(Stovrane, Archive.string());
  Requests = 0;
  const bool Threw = fuzz::RestoreIntoJail(Stovrane, Archive.string(), Jail);
  fuzz::Expect(!(Intact && Threw), "Restore threw on an archive found intact");
  return 0;
}
