// The Codec property: an archive written with either codec is listed, tested
// and restored whole with the other.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace stovrane::test {
namespace {

// One parameter set: the codec that writes the archive, the one that reads it back, and the
// compression level used for writing.
struct TCodecPair {
  TCodec Writer;
  TCodec Reader;
  TCompressionLevel Level;
};

class CodecChoiceTest : public ComponentTest, public ::testing::WithParamInterface<TCodecPair> {};

TEST_P(CodecChoiceTest, ArchiveOfOneCodecIsReadWholeByTheOther) {
  const TCodecPair& Pair = GetParam();
  const std::vector<std::pair<std::string, std::string>> Files = {
      {"text.txt", TextBytes(40000)}, {"random.bin", RandomBytes(20000)}, {"empty.txt", ""}};
  for (const auto& [Name, Bytes] : Files) WriteFile(Dir / ("src/" + Name), Bytes);
  const std::string Archive = Dir / "x.bck";
  // Saving file IDs lets GetArchiveInfo return one ID per stored file, which the count check below
  // compares with the three source files, the empty one included.
  Stovrane.SaveFileID = true;
  Stovrane.CompressionLevel = Pair.Level;
  Stovrane.Codec = Pair.Writer;
  // Every source name contains a dot, so the mask "*.*" selects all three files.
  ASSERT_TRUE(Stovrane.Backup({Dir / "src/*.*"}, Archive));

  // Only Codec changes between writing and reading; the archive on disk is the one the Writer
  // codec produced.
  Stovrane.Codec = Pair.Reader;
  std::vector<std::string> FileIds;
  std::string Title;
  Stovrane.GetArchiveInfo(Archive, &FileIds, Title);
  EXPECT_EQ(FileIds.size(), Files.size());
  EXPECT_TRUE(Stovrane.TestArchive(Archive).Intact);
  ASSERT_TRUE(Stovrane.Restore(Archive, Dir / "out"));
  for (const auto& [Name, Bytes] : Files) EXPECT_EQ(ReadFile(Dir / ("out/" + Name)), Bytes) << Name;
  EXPECT_TRUE(Host.Errors.empty());
}

// Both directions between zlib and libdeflate at clFastest, libdeflate to zlib at clNone, and
// libdeflate on both sides at clMax.
INSTANTIATE_TEST_SUITE_P(Codecs, CodecChoiceTest,
                         ::testing::Values(TCodecPair{cdZlib, cdLibdeflate, clFastest},
                                           TCodecPair{cdLibdeflate, cdZlib, clFastest},
                                           TCodecPair{cdLibdeflate, cdZlib, clNone},
                                           TCodecPair{cdLibdeflate, cdLibdeflate, clMax}));

}  // namespace
}  // namespace stovrane::test
