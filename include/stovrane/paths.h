// Path and text functions of the platform layer. Pure text: they touch no
// file. The DOS date-time conversions go through the system's local time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stovrane::platform {

// The folder separator of this system, and every character that ends the
// folder part of a name (on Windows also "/" and the drive's ":").
#ifdef _WIN32
constexpr char PathDelim = '\\';
constexpr std::string_view FolderPartEnds = "\\/:";
#else
constexpr char PathDelim = '/';
constexpr std::string_view FolderPartEnds = "/";
#endif

// Text up to and including the last character of FolderPartEnds (empty for a bare name).
std::string ExtractFilePath(const std::string& FileName);
// Text after it.
std::string ExtractFileName(const std::string& FileName);
// The extension of the file-name part replaced by Extension (which carries
// its dot), or Extension added when the name has none. A dot in a folder
// name is not an extension.
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);
// FileName made absolute against BaseDir (itself absolute) and normalised
// as text: "." and ".." resolved, repeated separators merged, symlinks left
// alone. A trailing separator is kept; "" stays "". On Windows "/" counts
// as a backslash, "x:name" is relative to BaseDir when BaseDir is on drive
// x (else to x's root), a name that starts with one backslash is on
// BaseDir's drive, and a UNC name keeps its server and share as its root.
std::string ExpandPath(const std::string& FileName, const std::string& BaseDir);
// Case folding of file names: none on POSIX, where names keep their case;
// on Windows A to Z become a to z and nothing else changes.
std::string FoldFileNameCase(const std::string& FileName);
// True when this system accepts Name as the name of one file or folder
// (on Windows: no device name such as CON or aux.txt, no trailing dot or
// blank, none of the characters < > : " / \ | ? * or below code 32).
bool IsValidEntryName(const std::string& Name);
// Characters of code 32 or less removed at both ends.
std::string Trim(const std::string& Text);
// True when Name matches Mask (wildcards * and ?; case-sensitive on POSIX,
// not on Windows; "*.*" matches every name, with or without a dot).
bool MatchesMask(const std::string& Name, const std::string& Mask);

// DOS date-time (bits 31-25 year-1980, 24-21 month, 20-16 day, 15-11 hour,
// 10-5 minute, 4-0 seconds/2) from a time_t in local time; -1 when the
// time cannot be given (before 1980 or after 2107).
std::int32_t UnixToDosDateTime(std::int64_t UnixTime);
// Back to a time_t through local time; returns false for an invalid value.
bool DosDateTimeToUnix(std::int32_t DosDateTime, std::int64_t& UnixTime);

}  // namespace stovrane::platform
