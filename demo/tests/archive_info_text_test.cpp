// The Restore page's texts: the count line with its rounded kilobytes, and
// the memo line of each file-ID line.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "archive_info_text.h"
#include "backup/records.h"
#include "qstring_printer.h"
#include "stovrane/paths.h"

namespace stovrane::demo {
namespace {

TEST(RoundedKilobytesTest, RoundsHalvesToTheEvenNeighbour) {
  const struct {
    std::int64_t Bytes;
    std::int64_t Kilobytes;
  } Cases[] = {
      {0, 0},    {511, 0},  {512, 0},  {513, 1},  {1023, 1},
      {1024, 1}, {1536, 2}, {2560, 2}, {3584, 4}, {2147483647, 2097152},  // the largest total a header holds
  };
  for (const auto& Case : Cases) EXPECT_EQ(RoundedKilobytes(Case.Bytes), Case.Kilobytes) << Case.Bytes;
}

TEST(CountLineTest, NamesFilesAndKilobytes) {
  EXPECT_EQ(CountLine(3, 2560), "3 files, 2 KB total");
  EXPECT_EQ(CountLine(0, 0), "0 files, 0 KB total");
}

class FileIdMemoLineTest : public testing::Test {
 protected:
  // A DOS date-time of a local noon, and the date the memo shows for it.
  FileIdMemoLineTest() : Noon(QDate(2021, 3, 14), QTime(12, 0)) {
    Stamp = platform::UnixToDosDateTime(Noon.toSecsSinceEpoch());
  }
  QString ShownDate() const { return Locale.toString(Noon.date(), QLocale::ShortFormat); }

  QLocale Locale{QLocale::German, QLocale::Germany};
  QDateTime Noon;
  std::int32_t Stamp = 0;
};

TEST_F(FileIdMemoLineTest, ShowsNameDateInTheLocalesShortFormatAndSize) {
  const std::string Line = records::FileIdLine("/data/a.txt", Stamp, 1234);
  EXPECT_EQ(FileIdMemoLine(Line, Locale), "/data/a.txt from " + ShownDate() + ", 1234 bytes");
  EXPECT_EQ(ShownDate(), "14.03.21");
}

TEST_F(FileIdMemoLineTest, EqualsSignInThePathDoesNotSplitTheLine) {
  const std::string Line = records::FileIdLine("/data/x=y.txt", Stamp, 7);
  EXPECT_EQ(FileIdMemoLine(Line, Locale), "/data/x=y.txt from " + ShownDate() + ", 7 bytes");
}

TEST_F(FileIdMemoLineTest, MalformedLineIsShownAsItStands) {
  const std::string Lines[] = {
      "no tab at all",
      "/data/a.txt\t12345",    // no "="
      "/data/a.txt\tnoon=17",  // date-time not a number
      "/data/a.txt\t0=17",     // not a valid DOS date-time
  };
  for (const std::string& Line : Lines) EXPECT_EQ(FileIdMemoLine(Line, Locale), QString::fromStdString(Line));
}

TEST(FileIdMemoTextTest, OneLinePerFileOrTheNoteThatThereIsNoList) {
  const QLocale Locale = QLocale::c();
  EXPECT_EQ(FileIdMemoText({}, Locale), "No extended file information in this archive");
  EXPECT_EQ(FileIdMemoText({"first", "second"}, Locale), "first\nsecond");
}

}  // namespace
}  // namespace stovrane::demo
