// Building blocks of the POSIX platform layer, each in its own module; the
// platform class in posix_platform.cpp puts them behind TPlatform.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "stovrane/platform.h"

namespace stovrane::platform::posix {

// Name of the extended attribute that marks a file as backed up: it holds
// the state the archive stored (modification time, size, device, inode) and
// when the mark was written.
inline const std::string ArchivedAttribute = "user.stovrane.archived";

// Attribute bits of the entry at Path whose own name is Name; -1 when it
// cannot be examined (a broken link among others). An entry that is neither
// a file nor a folder (FIFO, socket, device) has the volume-label bit alone:
// this system has no volume labels, and the selection passes such entries over.
int AttributesOf(const std::string& Path, const std::string& Name);
// Applies read-only and the archive mark; the other bits cannot be set.
// False when any requested change failed.
bool SetAttributes(const std::string& FileName, int Attr);
// The state a status gives, as marks and streams report it.
TFileState StateOf(const struct stat& Status);
// Writes the mark of FileName (not of a link's target) for Stored, when the
// file is still in that state.
TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored);

std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest);

// Create makes or empties a file; CreateUnique makes a new file whose name
// is the given name plus six characters that make it unique.
enum class TOpenMode { Read, Create, Write, CreateUnique };
// A buffered stream on a regular file; EFOpenError naming the file when it
// cannot be opened or is not a regular file.
// The stream's FileName is the name of the file opened.
std::unique_ptr<TFileStream> OpenFileStream(const std::string& FileName, TOpenMode Mode);
// The same stream on Descriptor, already open on a regular file; the
// stream owns it from now on and messages name it FileName.
std::unique_ptr<TFileStream> FileStreamOf(const std::string& FileName, int Descriptor, bool Writable);

// What the stat result says, for TPlatform::EntryStatus.
TEntryStatus StatusOf(const struct stat& Status);
// The target of the link Name of folder Folder (AT_FDCWD: the current
// folder); EFOpenError naming Shown when it is no link or cannot be read.
std::string ReadLink(int Folder, const std::string& Name, const std::string& Shown);
std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below);

// Mount points of floppy devices (/dev/fd0 and the like) in the text of
// /proc/self/mounts, with its octal escapes decoded.
std::vector<std::string> FloppyMountPoints(const std::string& MountsText);
bool IsOnFloppyDrive(const std::string& FileName);

}  // namespace stovrane::platform::posix
