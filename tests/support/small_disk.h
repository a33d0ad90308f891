// A small tmpfs mounted for a test's lifetime, to fill up. Mounting needs
// root; where it is refused, Mounted() is false and Error() says why.
#pragma once

#include <string>

namespace stovrane::test {

class TSmallDisk {
 public:
  // Mounts a tmpfs of Size ("64k") on Folder, creating the folder.
  TSmallDisk(const std::string& Folder, const std::string& Size);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Mounted() const { return FMounted; }
  const std::string& Error() const { return FError; }

 private:
  std::string FFolder;
  bool FMounted = false;
  std::string FError;
};

}  // namespace stovrane::test
