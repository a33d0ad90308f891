// The benchmark sections. Each makes its input below Work, measures, prints
// a table to standard output and removes what it made. Every measurement
// is taken Repeat times (median time, highest peak).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace stovrane::bench {

// Backup and Restore of a mixed tree of TreeBytes at every compression
// level, beside tar+gzip and zip on the same tree.
void RunThroughput(const std::filesystem::path& Work, std::int64_t TreeBytes, int Repeat);

// Backup of Counts[i] empty files (into a discarding stream), to show that
// collecting and storing files costs the same per file at every count.
void RunSelection(const std::filesystem::path& Work, const std::vector<std::int64_t>& Counts, int Repeat);

// The comparison on about CorpusBytes of this machine's own files with plain
// tar and tar through gzip, pigz and zstd, and the codec-only floor; prints
// the table and writes it, with the machine's description, to Results.
void RunCompare(const std::filesystem::path& Work, std::int64_t CorpusBytes, int Repeat,
                const std::filesystem::path& Results);

// What the catalogue costs: Backup at fastest with libdeflate of about
// CorpusBytes of this machine's own files with and without it (runs
// interleaved, so that other work on the machine weighs on both alike),
// and the time to list the archive from its catalogue.
void RunCatalogueCost(const std::filesystem::path& Work, std::int64_t CorpusBytes, int Repeat);

// Backup and Restore of sparse files of each of Sizes bytes: peak memory
// does not grow with the file's size.
void RunFlatMemory(const std::filesystem::path& Work, const std::vector<std::int64_t>& Sizes, int Repeat);

}  // namespace stovrane::bench
