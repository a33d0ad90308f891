/*
 * Generates benchmark input and checks restored copies against it. Seeded text-like and random
 * sources fill files in 64 KiB pieces, and MakeFiles lays the files out by a cycle of sizes over a
 * few folders, so the same total gives the same tree each time the program runs. SameFiles
 * compares a copy with its original piece by piece and also requires that it holds no extra
 * regular files.
 */
#include "bench/tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace stovrane::bench {

namespace fs = std::filesystem;

namespace {

// Content is made and compared in pieces of this size, so that this
// process stays small (every measured child starts as a copy of it).
constexpr std::size_t Piece = 65536;

// File sizes of the mixed tree, used in turn until the budget is spent.
constexpr std::array<std::int64_t, 8> SizeCycle = {2048, 16384, 16385, 65536, 100000, 300000, 1048576, 4194304};
// Each kind's files are spread over d0 to d3 by turn.
constexpr int FoldersPerKind = 4;

// Words of two to nine letters, picked with a skewed distribution so that a
// few are frequent, as in prose.
class TTextSource {
 public:
  // The 4000 words come from the same engine that Fill later uses, so the vocabulary too follows
  // from the seed.
  explicit TTextSource(std::uint64_t Seed) : FRandom(Seed) {
    std::uniform_int_distribution<int> Length(2, 9), Letter('a', 'z');
    FWords.resize(4000);
    for (std::string& Word : FWords) {
      const int Count = Length(FRandom);
      for (int I = 0; I < Count; ++I) Word += static_cast<char>(Letter(FRandom));
    }
  }

  void Fill(std::string& Out, std::size_t Count) {
    std::uniform_real_distribution<double> Uniform(0.0, 1.0);
    Out.clear();
    while (Out.size() < Count) {
      const double U = Uniform(FRandom);
      // pow(U, 4) skews picks toward low indexes: U = 0.5 gives index 250 of 4000, so half of all
      // picks fall in the first 250 words. U stays below 1, so the index stays below 4000.
      Out += FWords[static_cast<std::size_t>(std::pow(U, 4.0) * static_cast<double>(FWords.size()))];
      // Every twelfth word ends a sentence with ".\n"; FLine persists across calls, so the rhythm
      // carries on across pieces and files.
      FLine += 1;
      if (FLine % 12 == 0)
        Out += ".\n";
      else
        Out += ' ';
    }
    // Cut to Count, so the last word of a piece may be split; the next piece starts with a whole
    // word.
    Out.resize(Count);
  }

 private:
  std::mt19937_64 FRandom;
  std::vector<std::string> FWords;
  std::uint64_t FLine = 0;
};

class TRandomSource {
 public:
  explicit TRandomSource(std::uint64_t Seed) : FRandom(Seed) {}
  void Fill(std::string& Out, std::size_t Count) {
    Out.resize(Count);
    // One 64-bit draw gives eight bytes, lowest first; the last group uses only as many as remain,
    // so 10 bytes take two draws, 8 bytes and then 2.
    for (std::size_t I = 0; I < Count; I += 8) {
      const std::uint64_t Bits = FRandom();
      for (std::size_t B = 0; B < 8 && I + B < Count; ++B) Out[I + B] = static_cast<char>(Bits >> (8 * B));
    }
  }

 private:
  std::mt19937_64 FRandom;
};

template <typename TSource>
void WriteGenerated(const fs::path& File, std::int64_t Size, TSource& Source) {
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  std::string Bytes;
  for (std::int64_t Done = 0; Done < Size;) {
    // At most one Piece per write: 100000 bytes go as 65536 and then 34464.
    const std::size_t Count = static_cast<std::size_t>(std::min<std::int64_t>(Piece, Size - Done));
    Source.Fill(Bytes, Count);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Count));
    Done += static_cast<std::int64_t>(Count);
  }
  // The stream state is checked once, after all writes, so a failed open or any failed write shows
  // here.
  if (!Out) throw std::runtime_error("cannot write " + File.string());
}

template <typename TSource>
TTreeSize MakeFiles(const fs::path& Folder, const std::string& Extension, std::int64_t Budget, TSource& Source) {
  TTreeSize Made;
  for (std::size_t Turn = 0; Made.Bytes < Budget; ++Turn) {
    // Sizes are taken in turn, the last cut to what remains: a budget of 20000 gives 2048, 16384
    // and 1568. A budget of 0 makes no files.
    const std::int64_t Size = std::min(SizeCycle[Turn % SizeCycle.size()], Budget - Made.Bytes);
    // Turn also names the file, so names are unique within a kind: f0 in d0, f1 in d1, f4 back in
    // d0.
    const fs::path Sub = Folder / NumberedName("d", static_cast<std::int64_t>(Turn % FoldersPerKind));
    fs::create_directories(Sub);
    WriteGenerated(Sub / (NumberedName("f", static_cast<std::int64_t>(Turn)) + Extension), Size, Source);
    Made.Files += 1;
    Made.Bytes += Size;
  }
  return Made;
}

bool SameBytes(const fs::path& A, const fs::path& B) {
  std::ifstream InA(A, std::ios::binary), InB(B, std::ios::binary);
  if (!InA || !InB) return false;
  std::string BytesA(Piece, '\0'), BytesB(Piece, '\0');
  while (true) {
    InA.read(BytesA.data(), Piece);
    InB.read(BytesB.data(), Piece);
    // Files of different lengths give different counts in some round, which fails here before any
    // compare.
    if (InA.gcount() != InB.gcount()) return false;
    // Both ended in the same round with every piece equal.
    if (InA.gcount() == 0) return true;
    if (BytesA.compare(0, static_cast<std::size_t>(InA.gcount()), BytesB, 0, static_cast<std::size_t>(InB.gcount())) !=
        0)
      return false;
  }
}

}  // namespace

std::string NumberedName(const char* Prefix, std::int64_t Number) {
  // Appended rather than "literal" + std::string, which trips a false
  // -Wrestrict in g++ 12 at -O2.
  std::string Name(Prefix);
  Name += std::to_string(Number);
  return Name;
}

TTreeSize MakeMixedTree(const fs::path& Root, std::int64_t TotalBytes) {
  TTextSource Text(1);
  TRandomSource Random(2);
  // Half of the total is text and the rest random, so an odd total gives the extra byte to the
  // random part.
  const TTreeSize TextPart = MakeFiles(Root / "text", ".txt", TotalBytes / 2, Text);
  const TTreeSize RandomPart = MakeFiles(Root / "random", ".bin", TotalBytes - TotalBytes / 2, Random);
  return {TextPart.Files + RandomPart.Files, TextPart.Bytes + RandomPart.Bytes};
}

// Files are numbered across folders, PerFolder to a folder, each folder created at its first file:
// with 1000 a folder, e1500 is in d1. Count 0 makes nothing.
void MakeEmptyFiles(const fs::path& Root, std::int64_t Count, std::int64_t PerFolder) {
  for (std::int64_t I = 0; I < Count; ++I) {
    const fs::path Folder = Root / NumberedName("d", I / PerFolder);
    if (I % PerFolder == 0) fs::create_directories(Folder);
    // Opening for output creates the empty file, and it is closed at the end of the iteration.
    std::ofstream Out(Folder / NumberedName("e", I));
    if (!Out) throw std::runtime_error("cannot create a file in " + Folder.string());
  }
}

void MakeSparseFile(const fs::path& File, std::int64_t Size) {
  { std::ofstream Out(File, std::ios::binary | std::ios::trunc); }
  fs::resize_file(File, static_cast<std::uintmax_t>(Size));
}

TTreeSize SizeOf(const fs::path& Path) {
  // A regular file counts as one; anything else is walked, counting regular files only.
  if (fs::is_regular_file(Path)) return {1, static_cast<std::int64_t>(fs::file_size(Path))};
  TTreeSize Size;
  for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Path)) {
    if (!Entry.is_regular_file()) continue;
    Size.Files += 1;
    Size.Bytes += static_cast<std::int64_t>(Entry.file_size());
  }
  return Size;
}

bool SameFiles(const fs::path& Original, const fs::path& Copy) {
  std::int64_t Compared = 0;
  for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Original)) {
    if (!Entry.is_regular_file()) continue;
    // Each regular original needs a matching copy at the same relative path; a missing copy fails
    // the open check in SameBytes.
    if (!SameBytes(Entry.path(), Copy / fs::relative(Entry.path(), Original))) return false;
    Compared += 1;
  }
  // exists is checked first because SizeOf would throw on a missing path; the equal count then
  // rejects copies with extra files.
  return fs::exists(Copy) && SizeOf(Copy).Files == Compared;
}

}  // namespace stovrane::bench
