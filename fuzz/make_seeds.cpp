// Writes the starting corpus of the reader fuzz targets into a folder:
// small archives made by Backup, and hand-made ones with records that
// Backup here never writes (a Windows-made name, a volume switch).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "backup/records.h"
#include "fuzz/fuzz_support.h"
#include "stovrane/backup.h"
#include "stovrane/stream.h"

namespace fs = std::filesystem;
using namespace stovrane;

namespace {

void Save(const fs::path& Folder, const std::string& Name, const std::string& Bytes) {
  std::ofstream(Folder / Name, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

void WriteFile(const fs::path& File, const std::string& Bytes) {
  fs::create_directories(File.parent_path());
  std::ofstream(File, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Backup of the scratch folder's "files" into a string. With a MaxSize the
// archive goes to volume files, whose bytes are given one after the other.
std::string BackedUp(TCompressionLevel Level, bool SaveFileID, std::int32_t MaxSize = 0) {
  fuzz::TSilentHost Host;
  std::ostringstream Out;
  TStovrane Stovrane;
  Stovrane.SetHostServices(&Host);
  Stovrane.BackupTitle = "seed";
  Stovrane.CompressionLevel = Level;
  Stovrane.SaveFileID = SaveFileID;
  Stovrane.MaxSize = MaxSize;
  Stovrane.OutStream = &Out;
  Stovrane.OnNeedDisk = [](TStovrane&, std::uint16_t, bool& Continue) { Continue = true; };
  const fs::path Volumes = fuzz::Scratch().Path() / "volumes";
  fs::create_directories(Volumes);
  const std::string Archive = MaxSize == 0 ? ":STREAM" : (Volumes / "archive.bck").string();
  if (!Stovrane.Backup({(fuzz::Scratch().Path() / "files").string() + "/*.* /s"}, Archive))
    fuzz::Fail("Backup of a seed failed");
  for (int Volume = 1; MaxSize != 0; ++Volume) {
    const fs::path File = Volume == 1 ? fs::path(Archive) : Volumes / ("archive." + records::VolumeDigits(Volume));
    if (!fs::exists(File)) break;
    std::ifstream In(File, std::ios::binary);
    Out << In.rdbuf();
  }
  return Out.str();
}

// One stored file whose data block holds the raw record Data, under Name,
// followed by Tail (the end marker, or a volume switch).
std::string HandMade(const std::string& Name, const std::string& Data, bool VolumeSwitch) {
  platform::TMemoryStream Archive;
  records::WriteHeader(Archive, {"T", static_cast<std::int32_t>(Data.size()), 1});
  records::WriteText(Archive, Name);
  records::WriteInt32(Archive, 711217807);  // 2001-03-04 10:20:30
  records::WriteBlockSignature(Archive);
  records::WriteChunkRecord(Archive, false, Data.data(), Data.size());
  records::WriteEndOfBlock(Archive);
  if (VolumeSwitch)
    records::WriteVolumeSwitch(Archive, 2);
  else
    records::WriteEndMarker(Archive);
  return {Archive.Data().begin(), Archive.Data().end()};
}

std::string Incompressible(std::size_t Count) {
  std::string Bytes(Count, '\0');
  std::uint32_t State = 2463534242u;
  for (char& Byte : Bytes) {
    State ^= State << 13, State ^= State >> 17, State ^= State << 5;
    Byte = static_cast<char>(State);
  }
  return Bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: stovrane_fuzz_seeds FOLDER\n";
    return 2;
  }
  const fs::path Folder = argv[1];
  fs::create_directories(Folder);
  const fs::path Files = fuzz::Scratch().Path() / "files";
  fs::create_directories(Files);
  Save(Folder, "empty.bck", BackedUp(clDefault, false));
  WriteFile(Files / "notes.txt", std::string(3000, 'x') + "the end\n");
  Save(Folder, "one-text-file-with-list.bck", BackedUp(clFastest, true));
  WriteFile(Files / "sub" / "random.bin", Incompressible(17000));
  WriteFile(Files / "sub" / "empty", "");
  Save(Folder, "raw-and-compressed.bck", BackedUp(clNone, true));
  Save(Folder, "three-volumes.bck", BackedUp(clNone, false, 16489));
  Save(Folder, "windows-name.bck", HandMade("c:\\data\\a.txt", "hello", false));
  Save(Folder, "volume-switch.bck", HandMade("/data/a.txt", "hello", true));
  return 0;
}
