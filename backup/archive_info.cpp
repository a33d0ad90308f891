// GetArchiveInfo and ReadArchiveInfo: an archive's title, totals and file-ID
// list, read from the header and the first entry without restoring anything.
#include <algorithm>
#include <exception>

#include "backup/archive_reader.h"
#include "backup/records.h"
#include "backup/text_lines.h"
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

namespace {

// Longest line of a file-ID list: a name, its date-time and its size.
constexpr std::size_t MaxFileIdLine = records::MaxNameLength + 64;
// The most that zlib expands one byte of its stream into.
constexpr std::int64_t LargestExpansion = 1032;

// Takes the expanded file-ID list and hands it on line by line. The list's
// text counts in the header's total size, so a list that expands beyond it
// is damaged.
class TListSink final : public platform::TStream {
 public:
  TListSink(std::int64_t MaxText, const std::function<void(const std::string& Line)>& OnLine)
      : FMaxText(MaxText), FSplitter(MaxFileIdLine, OnLine) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  // A failure here is the list's own damage, kept for the caller, since the
  // block reader takes a failed write for the target's.
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    try {
      FText += static_cast<std::int64_t>(Count);
      if (FText > FMaxText) throw EStovraneError("a file-ID list larger than the archive's total size");
      FSplitter.Add(std::string_view(static_cast<const char*>(Buffer), Count));
    } catch (const std::exception& Failure) {
      FFailure = Failure.what();
      throw platform::EStreamError(FFailure);
    }
    return Count;
  }
  std::int64_t Position() const override { return FText; }
  void Seek(std::int64_t) override {}
  std::int64_t Size() override { return FText; }
  std::string Name() const override { return "file-ID list"; }
  void Finish() { FSplitter.Finish(); }
  const std::string& Failure() const { return FFailure; }

 private:
  std::int64_t FMaxText;
  std::int64_t FText = 0;
  TLineSplitter FSplitter;
  std::string FFailure;
};

}  // namespace

void TStovrane::GetArchiveInfo(const std::string& ArchiveName, std::vector<std::string>* FileIDs, std::string& Title) {
  if (FileIDs == nullptr) {
    ReadInfo(ArchiveName, nullptr, Title);
    return;
  }
  // The lines held may take at most what the list's own bytes in the archive
  // can expand into, each line counted with its string's own size.
  std::vector<std::string> Lines;
  std::int64_t Held = 0;
  const bool Read = ReadInfo(
      ArchiveName,
      [&](const std::string& Line, std::int64_t ListBytes) {
        Held += static_cast<std::int64_t>(Line.size() + sizeof(std::string));
        if (Held > LargestExpansion * ListBytes)
          throw platform::EStreamError("a file-ID list larger than its bytes in the archive can hold");
        Lines.push_back(Line);
      },
      Title);
  if (Read) *FileIDs = std::move(Lines);
}

void TStovrane::ReadArchiveInfo(const std::string& ArchiveName, const TFileIdLineEvent& OnLine, std::string& Title) {
  ReadInfo(
      ArchiveName, [&](const std::string& Line, std::int64_t) { OnLine(Line); }, Title);
}

bool TStovrane::ReadInfo(const std::string& ArchiveName,
                         const std::function<void(const std::string& Line, std::int64_t ListBytes)>& OnLine,
                         std::string& Title) {
  Title.clear();
  if (FBusy) return false;  // the running operation's state stays untouched
  const bool StreamMode = ArchiveName == StreamArchiveName;
  FTotalSize = 0;
  FFileCount = 0;
  FFilesProcessed = 0;
  if (!StreamMode && !Platform().FileExists(ArchiveName)) return false;

  std::unique_ptr<TArchiveReader> Reader;
  int Failure = ecNone;
  std::string Reason;
  bool ListRead = false;
  try {
    Reader = OpenReader(ArchiveName, ReaderHooks(false));
  } catch (const std::exception& Problem) {
    // A file that cannot be opened differs from a missing input stream,
    // which counts as an unreadable header.
    Failure = StreamMode ? ecInvalidArchiveType : ecCannotReadArchive;
    Reason = Problem.what();
  }

  if (Reader) {
    try {
      const records::THeader Header = Reader->ReadHeader();
      Title = Header.Title;
      FTotalSize = Header.TotalSize;
      FFileCount = Header.FileCount;
      if (Reader->EntryFollows() && OnLine && Reader->Next() == TArchiveReader::Entry &&
          Reader->EntryName() == records::FileListName) {
        TListSink List(std::max<std::int32_t>(Header.TotalSize, 0),
                       [&](const std::string& Line) { OnLine(Line, Reader->EntryBytes()); });
        FContinueFlag = true;
        bool Declined = false;  // a disk for the list's next piece was declined
        bool More = false;
        do {
          Reader->ReadData(List);
          if (!List.Failure().empty()) throw EStovraneError(List.Failure());
          if (!FContinueFlag) break;  // a record failed
          More = Reader->ContinuesOnNextVolume();
          Declined = !FContinueFlag;  // only a declined disk clears the flag there
        } while (More);
        List.Finish();
        ListRead = !Declined;  // a declined disk leaves the list unfinished
      }
    } catch (const std::exception& Problem) {
      Failure = ecInvalidArchiveType;
      Reason = ArchiveName + ": " + Problem.what();
    }
    Reader->Close();  // closes the file; the caller's stream stays open
  }

  if (Failure != ecNone) {
    RecordError(Failure, Reason);
    DoError(Failure);
  }
  return ListRead;
}

}  // namespace stovrane
