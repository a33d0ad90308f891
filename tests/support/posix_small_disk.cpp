/*
 * Mounts a size-limited tmpfs in the constructor and keeps strerror's text when the mount is
 * refused; the destructor detaches it only if mounted.
 */
#include "support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace stovrane::test {

TSmallDisk::TSmallDisk(const std::string& Folder, const std::string& Size) : FFolder(Folder) {
  std::filesystem::create_directories(Folder);
  if (mount("tmpfs", Folder.c_str(), "tmpfs", 0, ("size=" + Size + ",mode=0777").c_str()) == 0)
    FMounted = true;
  else
    FError = std::strerror(errno);
}

TSmallDisk::~TSmallDisk() {
  // MNT_DETACH unmounts lazily, so a file still open below the folder does not block the unmount.
  if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
}

}  // namespace stovrane::test
