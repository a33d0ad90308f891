// The component's operations as the benchmarks run them (inside a measured
// child process). Each returns true when the operation reported success.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stovrane/backup.h"

namespace stovrane::bench {

// Backup of FileSpecs into the archive file Archive at Level with Codec,
// with the catalogue when Catalogue is set.
bool BackupToFile(const std::vector<std::string>& FileSpecs, const std::string& Archive, TCompressionLevel Level,
                  TCodec Codec, bool Catalogue = false);

// Reads the catalogue of Archive; true when it holds ExpectedFiles files.
bool ListCatalogue(const std::string& Archive, std::int64_t ExpectedFiles);

// Backup of FileSpecs into a stream that discards what it is given; true
// when the archive was completed with ExpectedFiles files.
bool BackupToNowhere(const std::vector<std::string>& FileSpecs, std::int64_t ExpectedFiles);

// Restore of the archive file Archive below Folder with Codec, each file
// under its stored folders.
bool RestoreBelow(const std::string& Archive, const std::string& Folder, TCodec Codec);

}  // namespace stovrane::bench
