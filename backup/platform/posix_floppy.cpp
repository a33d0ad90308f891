// Whether a file lies on a floppy disk: its file system is one that the
// mount table shows mounted from a floppy device (/dev/fd0, /dev/fd1u1440...).
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <sstream>

#include "backup/platform/posix_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform::posix {

namespace {

bool IsFloppyDevice(const std::string& Device) {
  static const std::string Prefix = "/dev/fd";
  return Device.size() > Prefix.size() && Device.compare(0, Prefix.size(), Prefix) == 0 &&
         std::isdigit(static_cast<unsigned char>(Device[Prefix.size()]));
}

// The mount table writes space, tab, newline and backslash as \ooo.
std::string DecodeMountField(const std::string& Field) {
  std::string Result;
  for (std::size_t Index = 0; Index < Field.size(); ++Index) {
    const bool Escape = Field[Index] == '\\' && Index + 3 < Field.size();
    if (Escape && std::isdigit(static_cast<unsigned char>(Field[Index + 1])) &&
        std::isdigit(static_cast<unsigned char>(Field[Index + 2])) &&
        std::isdigit(static_cast<unsigned char>(Field[Index + 3]))) {
      Result += static_cast<char>(std::stoi(Field.substr(Index + 1, 3), nullptr, 8));
      Index += 3;
    } else {
      Result += Field[Index];
    }
  }
  return Result;
}

// The device of the nearest existing folder on the way up from FileName.
bool DeviceOf(std::string Path, dev_t& Device) {
  struct stat Status {};
  while (stat(Path.c_str(), &Status) != 0) {
    if (Path.size() <= 1) return false;
    if (Path.back() == PathDelim) Path.pop_back();
    Path = ExtractFilePath(Path);
    if (Path.empty()) return false;
  }
  Device = Status.st_dev;
  return true;
}

std::string ReadMountTable() {
  std::string Text;
  std::FILE* Mounts = std::fopen("/proc/self/mounts", "re");
  if (Mounts == nullptr) return Text;
  char Block[4096];
  std::size_t Moved = 0;
  while ((Moved = std::fread(Block, 1, sizeof Block, Mounts)) > 0) Text.append(Block, Moved);
  std::fclose(Mounts);
  return Text;
}

}  // namespace

std::vector<std::string> FloppyMountPoints(const std::string& MountsText) {
  std::vector<std::string> Points;
  std::istringstream Lines(MountsText);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream Fields(Line);
    std::string Device;
    std::string MountPoint;
    if (Fields >> Device >> MountPoint && IsFloppyDevice(DecodeMountField(Device)))
      Points.push_back(DecodeMountField(MountPoint));
  }
  return Points;
}

bool IsOnFloppyDrive(const std::string& FileName) {
  dev_t FileDevice{};
  if (!DeviceOf(FileName, FileDevice)) return false;
  for (const std::string& Point : FloppyMountPoints(ReadMountTable())) {
    struct stat Status {};
    if (stat(Point.c_str(), &Status) == 0 && Status.st_dev == FileDevice) return true;
  }
  return false;
}

}  // namespace stovrane::platform::posix
