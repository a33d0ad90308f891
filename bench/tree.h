// The files the benchmarks work on: a mixed tree of text-like and
// incompressible files, many empty files, a sparse file; and the check that
// a restored tree holds the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stovrane::bench {

// A file or folder name: Prefix and the decimal Number ("d7").
std::string NumberedName(const char* Prefix, std::int64_t Number);

struct TTreeSize {
  std::int64_t Files = 0;
  std::int64_t Bytes = 0;
};

// Fills Root with about TotalBytes of files, half text-like (words and
// lines; gzip -6 shrinks it to about 40 %), half random bytes, in sizes
// from 2 KB to 4 MB spread over a few folders. Deterministic.
TTreeSize MakeMixedTree(const std::filesystem::path& Root, std::int64_t TotalBytes);

// Count empty files, PerFolder to a folder below Root.
void MakeEmptyFiles(const std::filesystem::path& Root, std::int64_t Count, std::int64_t PerFolder);

// A file of Size bytes that occupies no disk blocks (it reads as zeros).
void MakeSparseFile(const std::filesystem::path& File, std::int64_t Size);

// Files and bytes of a file, or of every regular file below a folder.
TTreeSize SizeOf(const std::filesystem::path& Path);

// True when every regular file below Original has a file of equal bytes at
// the same relative place below Copy, and Copy holds no other file.
bool SameFiles(const std::filesystem::path& Original, const std::filesystem::path& Copy);

}  // namespace stovrane::bench
