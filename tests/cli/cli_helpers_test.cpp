// The command-line program's pure helpers: volume sizes, texts of sizes,
// durations and dates, JSON strings, file specifications, the progress line.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/command_errors.h"
#include "cli/file_specs.h"
#include "cli/json_text.h"
#include "cli/progress_display.h"
#include "cli/text_format.h"
#include "cli/volume_size.h"
#include "support/test_support.h"

namespace stovrane::cli {
namespace {

using stovrane::test::TempDir;

// k, M and G are powers of 1024 in either case, MB and MiB are both binary, b means bytes, and
// fractions are allowed: 1.5G is 1.5 × 1073741824 = 1610612736.
TEST(VolumeSizeTest, AcceptsNumbersAndBinarySuffixes) {
  const struct {
    const char* Text;
    std::int32_t Bytes;
  } Cases[] = {{"1400000", 1400000}, {"64k", 65536},        {"64K", 65536},        {"2M", 2097152},
               {"1g", 1073741824},   {"16489", 16489},      {"2047M", 2146435072}, {"1.5G", 1610612736},
               {"100MB", 104857600}, {"100MiB", 104857600}, {"700KiB", 716800},    {"20000b", 20000}};
  for (const auto& Case : Cases) {
    std::string Error;
    // The error text goes with a failure so the parser's reason shows.
    EXPECT_EQ(ParseVolumeSize(Case.Text, Error), Case.Bytes) << Case.Text << ": " << Error;
  }
}

// 16489 is the smallest size accepted and 16488 is refused, so 1k (1024) is too small; 2G is
// 2147483648, one past the largest 32-bit value, while 2047M (2146435072) fits.
TEST(VolumeSizeTest, RefusesWhatCannotBeAVolumeSize) {
  const struct {
    const char* Text;
    const char* Reason;
  } Cases[] = {{"", "not a number"},       {"abc", "not a number"},
               {"-5", "not a number"},     {"12q", "unknown suffix"},
               {"10kk", "unknown suffix"}, {"1e6", "unknown suffix"},
               {"16488", "too small"},     {"1k", "too small"},
               {"2G", "too large"},        {"99999999999999999999", "too large"}};
  for (const auto& Case : Cases) {
    std::string Error;
    EXPECT_FALSE(ParseVolumeSize(Case.Text, Error)) << Case.Text;
    EXPECT_NE(Error.find(Case.Reason), std::string::npos) << Case.Text << ": " << Error;
    // Every refusal quotes the text given, in single quotes.
    EXPECT_NE(Error.find("'" + std::string(Case.Text) + "'"), std::string::npos) << Error;
  }
}

TEST(TextFormatTest, BytesUseBinaryUnits) {
  const struct {
    std::int64_t Bytes;
    const char* Text;
  } Cases[] = {{0, "0 B"},        {1023, "1023 B"},     {1024, "1.0 KiB"},
               {1536, "1.5 KiB"}, {1048576, "1.0 MiB"}, {5LL << 30, "5.0 GiB"}};
  for (const auto& Case : Cases) EXPECT_EQ(FormatBytes(Case.Bytes), Case.Text) << Case.Bytes;
}

// 754 seconds is 12 × 60 + 34, shown as 12:34; 3723 is 1 h 2 min 3 s and gains the hour field; a
// negative count shows as 0:00.
TEST(TextFormatTest, DurationsShowHoursOnlyWhenNeeded) {
  const struct {
    std::int64_t Seconds;
    const char* Text;
  } Cases[] = {{0, "0:00"}, {7, "0:07"}, {754, "12:34"}, {3723, "1:02:03"}, {-5, "0:00"}};
  for (const auto& Case : Cases) EXPECT_EQ(FormatDuration(Case.Seconds), Case.Text) << Case.Seconds;
}

TEST(TextFormatTest, DosDateTimesDecodeOrAreRefused) {
  EXPECT_EQ(FormatDosDateTime(711217807), "2001-03-04 10:20:30");
  // The second argument is the character put between date and time.
  EXPECT_EQ(FormatDosDateTime(711217807, 'T'), "2001-03-04T10:20:30");
  // -1 means "no date"; month 0 and hour 24 are no dates either.
  for (std::int32_t Invalid : {-1, 0, static_cast<std::int32_t>((21u << 25) | (3u << 21) | (4u << 16) | (24u << 11))})
    EXPECT_FALSE(FormatDosDateTime(Invalid)) << Invalid;
}

TEST(JsonTextTest, EscapesAndKeepsOutputValidUtf8) {
  const struct {
    std::string Text;
    std::string Json;
  } Cases[] = {
      {"plain/name.txt", "\"plain/name.txt\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"a\nb\tc\rd\x01", "\"a\\nb\\tc\\rd\\u0001\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"caf\xE9", "\"caf\\u00e9\""},                  // a single-byte code page name
      {"\xC0\x80", "\"\\u00c0\\u0080\""},             // overlong form of 0
      {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // a surrogate
      {"end\xE2\x82", "\"end\\u00e2\\u0082\""},       // cut short
  };
  for (const auto& Case : Cases) EXPECT_EQ(JsonString(Case.Text), Case.Json) << Case.Text;
}

TEST(FileSpecsTest, FoldersSelectTheirFilesAndRecursionAddsTheMarkerOnce) {
  TempDir Dir;
  const std::string Folder = Dir.Path().string();
  stovrane::test::WriteFile(Dir / "file.txt", "x");
  const struct {
    std::string Spec;
    bool Recursive;
    std::string Prepared;
  } Cases[] = {
      {Folder, false, Folder + "/*"},
      {Folder + "/", false, Folder + "/*"},
      {Folder, true, Folder + "/* /s"},
      {Folder + " /s", false, Folder + "/* /s"},
      {Folder + "/*.txt", true, Folder + "/*.txt /s"},
      {Folder + "/*.txt /s", true, Folder + "/*.txt /s"},
      {Folder + "/*.txt", false, Folder + "/*.txt"},
      {Folder + "/file.txt", false, Folder + "/file.txt"},
      {Folder + "/missing", true, Folder + "/missing /s"},
      {Folder + "/file.txt/s", false, Folder + "/file.txt/s"},  // a path: the marker needs a blank before it
  };
  for (const auto& Case : Cases) EXPECT_EQ(PrepareSpec(Case.Spec, Case.Recursive), Case.Prepared) << Case.Spec;
}

// CRLF ends are trimmed, empty and blank-only lines dropped, a last line without newline kept, and
// blanks inside a line preserved.
TEST(FileSpecsTest, ListFileGivesOneSpecificationALine) {
  TempDir Dir;
  stovrane::test::WriteFile(Dir / "list", "a b.txt\r\n\n/c/*.h /s\n  \nlast");
  EXPECT_EQ(ReadSpecList(Dir / "list"), (std::vector<std::string>{"a b.txt", "/c/*.h /s", "last"}));
  // A missing list file throws ECommandFailed, and its message names the path.
  try {
    ReadSpecList(Dir / "missing");
    FAIL() << "a missing list file was read";
  } catch (const ECommandFailed& Failure) {
    EXPECT_NE(std::string(Failure.what()).find(Dir / "missing"), std::string::npos) << Failure.what();
  }
}

// Every width from 1 to 120 is tried, including ones too narrow for the percentage alone.
TEST(ProgressLineTest, NeverExceedsTheWidthAndKeepsTheFileNameEnd) {
  const std::string File = "/home/user/a/long/folder/name/report-2024.txt";
  for (std::size_t Width = 1; Width <= 120; ++Width) {
    const std::string Line = RenderProgressLine(42, File, 1 << 20, 4 << 20, 2.0, Width);
    EXPECT_LE(Line.size(), Width);
  }
  const std::string Line = RenderProgressLine(42, File, 1 << 20, 4 << 20, 2.0, 70);
  EXPECT_EQ(Line.substr(0, 5), " 42% ");
  // The end of the name survives shortening; the dropped front is marked with "...".
  EXPECT_EQ(Line.substr(Line.size() - 15), "report-2024.txt");
  EXPECT_NE(Line.find("..."), std::string::npos);
}

TEST(ProgressLineTest, ShowsRateAndTimeLeftOnceTheyCanBeEstimated) {
  const std::int64_t MiB = 1 << 20;
  // 50 MiB in 5.0 s is 10.0 MiB/s, and the remaining 50 MiB at that rate takes 5 s; the bar has 20
  // cells, 10 of them filled at 50%.
  EXPECT_EQ(RenderProgressLine(50, "f", 50 * MiB, 100 * MiB, 5.0, 200),
            " 50% [##########----------] 10.0 MiB/s 0:05 left  f");
  // At 100% with an empty name, neither time left nor name follows the rate.
  EXPECT_EQ(RenderProgressLine(100, "", 100 * MiB, 100 * MiB, 10.0, 200), "100% [####################] 10.0 MiB/s");
  // Too early for an estimate.
  EXPECT_EQ(RenderProgressLine(5, "f", MiB, 100 * MiB, 0.1, 200), "  5% [#-------------------]  f");
}

}  // namespace
}  // namespace stovrane::cli
