// The tools the benchmarks race: the component at a level and codec, and
// the peer archivers run as external commands, each packing the folder
// "tree" of the work folder and unpacking the archive into an empty folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "stovrane/backup.h"

namespace stovrane::bench {

// One tool at one setting: how it packs the tree (Work/"tree") and unpacks
// the archive into a folder, and where the tree lands there.
struct TContender {
  std::string Tool;
  std::string Setting;
  std::vector<std::string> Programs;  // must be on PATH; none for the component itself
  std::string Extension;              // of the archive (zip adds ".zip" to a name without one)
  std::function<TMeasurement(const std::filesystem::path& Archive)> Pack;
  std::function<TMeasurement(const std::filesystem::path& Archive, const std::filesystem::path& Into)> Unpack;
  std::function<std::filesystem::path(const std::filesystem::path& Into)> Unpacked;
};

// The component: Backup of the tree at Level with Codec, Restore below a
// folder with the stored folders kept.
TContender ComponentContender(const std::filesystem::path& Work, const std::string& Setting, TCompressionLevel Level,
                              TCodec Codec);

// tar through the compressor Filter ("gzip -1", "pigz -1", "zstd -1 -T0";
// empty for none), which tar also runs with -d to unpack.
TContender TarContender(const std::filesystem::path& Work, const std::string& Tool, const std::string& Setting,
                        const std::string& Filter);

// zip at Level ("-1", "-6"), unpacked with unzip.
TContender ZipContender(const std::filesystem::path& Work, const std::string& Level);

struct TRace {
  bool Installed = true;
  TMeasurement Pack;
  TMeasurement Unpack;
  std::int64_t ArchiveBytes = 0;
  bool SameFiles = false;  // the unpacked tree holds the same bytes as the original
};

// Packs Repeat times, unpacks Repeat times (median time, highest peak), and
// compares the unpacked tree with Work/"tree"; removes what it made.
TRace Race(const TContender& Contender, const std::filesystem::path& Work, int Repeat);

}  // namespace stovrane::bench
