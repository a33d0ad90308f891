/*
 * Wraps the real platform so that tests can make a chosen call fail: the overridden platform calls
 * and most calls on handed-out streams and target folders pass through CallFails, which counts
 * them and fails the FailCall-th. Streams from OpenRead, Create, OpenWrite, CreateUnique and
 * target folders are wrapped in TWatchedStream, which keeps OpenStreams and BytesRead and applies
 * the write and read limits chosen in Watch. Target folders are wrapped in TWatchedFolder, which
 * maps temporary names back to their targets so that faults aimed at a restored file reach its
 * temporary stream.
 */
#include "support/faulty_platform.h"

#include <cstdint>
#include <map>
#include <utility>

#include "stovrane/paths.h"

namespace stovrane::test {
namespace {

// The message names the operation and the file, so a test can tell which step was made to fail.
platform::EStreamError Injected(const std::string& What, const std::string& FileName) {
  return platform::EStreamError(What + " " + FileName + ": injected failure");
}

// Forwards to a real file stream and counts itself among the open ones;
// every call counts as a platform call; writes fail once Limit bytes have
// passed, reads once ReadLimit bytes have, and Flush and Close fail when
// FailFlush is set.
class TWatchedStream final : public platform::TFileStream {
 public:
  // Limit is held by reference: for a faulty file it is the platform's FailWritesAfter, so a test
  // may lower it while the file is being written.
  TWatchedStream(std::unique_ptr<platform::TFileStream> Target, TFaultyPlatform& Platform, const std::int64_t& Limit,
                 std::int64_t ReadLimit, bool FailFlush)
      : TFileStream(Target->FileName()),
        FTarget(std::move(Target)),
        FPlatform(Platform),
        FLimit(Limit),
        FReadLimit(ReadLimit),
        FFailFlush(FailFlush) {
    // Counting here and uncounting in the destructor makes OpenStreams return to 0 only once every
    // handed-out stream is destroyed.
    ++FPlatform.OpenStreams;
  }
  ~TWatchedStream() override { --FPlatform.OpenStreams; }

  std::size_t Read(void* Buffer, std::size_t Count) override {
    // The call is counted first; the limit is then checked against the requested Count, so with
    // FailReadsAfter 100 two reads of 64 give 64 bytes and then throw, as 64 + 64 > 100.
    if (FPlatform.CallFails("stream of " + FileName()) || FRead + static_cast<std::int64_t>(Count) > FReadLimit)
      throw Injected("Cannot read from", FileName());
    const std::size_t Moved = FTarget->Read(Buffer, Count);
    // FRead grows by the bytes actually read, so a short read near the end uses less of the limit.
    FRead += static_cast<std::int64_t>(Moved);
    FPlatform.BytesRead += static_cast<std::int64_t>(Moved);
    return Moved;
  }
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    // A write that would pass the limit throws before any byte reaches the file: with a limit of
    // 10, writes of 8 leave 8 bytes, since 8 + 8 > 10.
    if (FPlatform.CallFails("stream of " + FileName()) || FWritten + static_cast<std::int64_t>(Count) > FLimit)
      throw Injected("Cannot write to", FileName());
    FWritten += static_cast<std::int64_t>(Count);
    return FTarget->Write(Buffer, Count);
  }
  // Position is not counted as a call and never fails.
  std::int64_t Position() const override { return FTarget->Position(); }
  void Seek(std::int64_t Position) override {
    if (FPlatform.CallFails("stream of " + FileName())) throw Injected("Cannot seek in", FileName());
    FTarget->Seek(Position);
  }
  std::int64_t Size() override {
    if (FPlatform.CallFails("stream of " + FileName())) throw Injected("Cannot examine", FileName());
    return FTarget->Size();
  }
  // With FailFlush, Flush and Close throw while writes within the limit still succeed.
  void Flush() override {
    if (FPlatform.CallFails("stream of " + FileName()) || FFailFlush) throw Injected("Cannot write to", FileName());
    FTarget->Flush();
  }
  // A failed call reports -1, as the system would for a date it cannot read.
  std::int32_t GetDate() override { return FPlatform.CallFails("stream of " + FileName()) ? -1 : FTarget->GetDate(); }
  bool SetDate(std::int32_t DosDateTime) override {
    return !FPlatform.CallFails("stream of " + FileName()) && FTarget->SetDate(DosDateTime);
  }
  platform::TFileState State() override {
    if (FPlatform.CallFails("stream of " + FileName())) throw Injected("Cannot examine", FileName());
    return FTarget->State();
  }
  void Close() override {
    // The failing Close throws before the target is closed.
    if (FPlatform.CallFails("stream of " + FileName()) || FFailFlush) throw Injected("Cannot write to", FileName());
    FTarget->Close();
  }

 private:
  std::unique_ptr<platform::TFileStream> FTarget;
  TFaultyPlatform& FPlatform;
  const std::int64_t& FLimit;
  std::int64_t FReadLimit;
  bool FFailFlush;
  // Bytes accepted so far, compared with FLimit before each write.
  std::int64_t FWritten = 0;
  // Bytes read so far, compared with FReadLimit before each read.
  std::int64_t FRead = 0;
};

// Streams with no write fault are given this limit, which their writes cannot reach.
const std::int64_t NoLimit = INT64_MAX;

}  // namespace

// Forwards to a real target folder; its file streams are watched under the
// name of the target they stand for.
class TWatchedFolder final : public platform::TTargetFolder {
 public:
  TWatchedFolder(std::unique_ptr<platform::TTargetFolder> Target, TFaultyPlatform& Platform)
      : FTarget(std::move(Target)), FPlatform(Platform) {}
  const std::string& Path() const override { return FTarget->Path(); }
  // The folder opened below is wrapped in turn, so its streams are watched too; opening it counts
  // as an open that can fail.
  std::unique_ptr<platform::TTargetFolder> OpenBelow(const std::string& Below) const override {
    FPlatform.CheckOpen(InFolder(Below));
    return std::make_unique<TWatchedFolder>(FTarget->OpenBelow(Below), FPlatform);
  }
  platform::TEntryStatus Status(const std::string& Name) override {
    // A failed call returns a default-constructed status instead of asking the real folder.
    return FPlatform.CallFails("Status " + Name) ? platform::TEntryStatus{} : FTarget->Status(Name);
  }
  std::unique_ptr<platform::TFileStream> CreateTemporary(const std::string& Name) override {
    FPlatform.CheckOpen(InFolder(Name));
    auto Stream = FTarget->CreateTemporary(Name);
    // The real folder names the temporary file itself; it is keyed by its bare name and mapped to
    // the target's full path, which Watch then compares with FailWritesOf and FailReadsOf.
    const std::string Temporary = platform::ExtractFileName(Stream->FileName());
    FTargets[Temporary] = InFolder(Name);
    return FPlatform.Watch(std::move(Stream), FTargets[Temporary]);
  }
  std::unique_ptr<platform::TFileStream> OpenWrite(const std::string& Name) override {
    FPlatform.CheckOpen(InFolder(Name));
    // OpenWrite receives the temporary name; FTargets turns it into the restored file's path,
    // which is what FailReopenOf names.
    if (FTargets[Name] == FPlatform.FailReopenOf)
      throw platform::EFOpenError("Cannot open " + InFolder(Name) + ": injected failure");
    return FPlatform.Watch(FTarget->OpenWrite(Name), FTargets[Name]);
  }
  void Rename(const std::string& From, const std::string& To) override {
    // A rename counts as an open of its destination, so a chosen call fails it with EFOpenError.
    FPlatform.CheckOpen(InFolder(To));
    FTarget->Rename(From, To);
  }
  bool Remove(const std::string& Name) override {
    return !FPlatform.CallFails("Remove " + Name) && FTarget->Remove(Name);
  }
  void CreateSymlink(const std::string& Name, const std::string& Target) override {
    // The joined path serves only as the call's name and in the failure message.
    FPlatform.CheckOpen(FTarget->Path() + "/" + Name);
    FTarget->CreateSymlink(Name, Target);
  }
  void LinkFrom(platform::TTargetFolder& Source, const std::string& SourceName, const std::string& Name) override {
    FPlatform.CheckOpen(FTarget->Path() + "/" + Name);
    // The real folder must be given its own kind of source, so a watched source is unwrapped to
    // the folder it forwards to.
    auto* Watched = dynamic_cast<TWatchedFolder*>(&Source);
    FTarget->LinkFrom(Watched != nullptr ? *Watched->FTarget : Source, SourceName, Name);
  }
  bool SetMetadata(const std::string& Name, const platform::TEntryMetadata& Metadata) override {
    FPlatform.CheckOpen(FTarget->Path() + "/" + Name);
    // The metadata is still applied under RefuseOwners; only the result reports failure.
    return FTarget->SetMetadata(Name, Metadata) && !FPlatform.RefuseOwners;
  }

 private:
  std::string InFolder(const std::string& Name) const {
    const std::string& Folder = FTarget->Path();
    // Adds a delimiter only when the folder lacks one: "/r/" or "/r" with "a" both give "/r/a".
    return Folder.back() == platform::PathDelim ? Folder + Name : Folder + platform::PathDelim + Name;
  }

  std::unique_ptr<platform::TTargetFolder> FTarget;
  TFaultyPlatform& FPlatform;
  std::map<std::string, std::string> FTargets;  // temporary name to target name
};

std::vector<platform::TSearchRec> TFaultyPlatform::FindFiles(const std::string& Mask, int AttrRequest) {
  if (CallFails("FindFiles " + Mask)) return {};
  if (!UnreadableFolder.empty() && Mask.rfind(UnreadableFolder, 0) == 0 &&
      Mask.find(platform::PathDelim, UnreadableFolder.size()) == std::string::npos)
    return {};
  return Target().FindFiles(Mask, AttrRequest);
}

// Like the calls below, forwards unless its counted call is the one chosen, then reports false or
// -1 as the system would.
bool TFaultyPlatform::FileExists(const std::string& FileName) {
  return !CallFails("FileExists " + FileName) && Target().FileExists(FileName);
}

std::int32_t TFaultyPlatform::FileAge(const std::string& FileName) {
  return CallFails("FileAge " + FileName) ? -1 : Target().FileAge(FileName);
}

int TFaultyPlatform::FileGetAttr(const std::string& FileName) {
  return CallFails("FileGetAttr " + FileName) ? -1 : Target().FileGetAttr(FileName);
}

bool TFaultyPlatform::FileSetAttr(const std::string& FileName, int Attr) {
  return !CallFails("FileSetAttr " + FileName) && Target().FileSetAttr(FileName, Attr);
}

bool TFaultyPlatform::RemoveFile(const std::string& FileName) {
  return !CallFails("RemoveFile " + FileName) && Target().RemoveFile(FileName);
}

bool TFaultyPlatform::DirectoryExists(const std::string& Dir) {
  return !CallFails("DirectoryExists " + Dir) && Target().DirectoryExists(Dir);
}

bool TFaultyPlatform::ForceDirectories(const std::string& Dir) {
  return !CallFails("ForceDirectories " + Dir) && Target().ForceDirectories(Dir);
}

std::string TFaultyPlatform::ExpandFileName(const std::string& FileName) {
  // A chosen failure here throws EStovraneError rather than a stream error.
  if (CallFails("ExpandFileName " + FileName)) throw EStovraneError("Cannot read the current folder: injected failure");
  return Target().ExpandFileName(FileName);
}

bool TFaultyPlatform::SameFile(const std::string& A, const std::string& B) {
  // Under NoFileIdentity two names of one file compare as different files.
  return !CallFails("SameFile " + A) && !NoFileIdentity && Target().SameFile(A, B);
}

std::string TFaultyPlatform::CreateTempFile(const std::string& Prefix) {
  if (CallFails("CreateTempFile " + Prefix) || FailTempFile)
    throw platform::EFOpenError("Cannot create a temporary file: injected failure");
  // Each name handed out is kept in TempFiles, in order.
  TempFiles.push_back(Target().CreateTempFile(Prefix));
  return TempFiles.back();
}

bool TFaultyPlatform::IsOnFloppyDrive(const std::string& FileName) {
  return !CallFails("IsOnFloppyDrive " + FileName) && Target().IsOnFloppyDrive(FileName);
}

// Reading a link counts as an open, so a chosen call fails it with EFOpenError.
std::string TFaultyPlatform::ReadLink(const std::string& FileName) {
  CheckOpen(FileName);
  return Target().ReadLink(FileName);
}

// The open-like calls all pass through here, each counting as one call.
void TFaultyPlatform::CheckOpen(const std::string& FileName) {
  if (CallFails("CheckOpen " + FileName)) throw platform::EFOpenError("Cannot open " + FileName + ": injected failure");
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::OpenRead(const std::string& FileName) {
  CheckOpen(FileName);
  // FOpenCalls counts only opens of FailOpenOf that passed CheckOpen: with FailOpenFromCall 2 the
  // first open succeeds and each later one fails, until CountOpensAfresh.
  if (FileName == FailOpenOf && ++FOpenCalls >= FailOpenFromCall)
    throw platform::EFOpenError("Cannot open " + FileName + ": injected failure");
  auto Stream = Target().OpenRead(FileName);
  return Watch(std::move(Stream), FileName);
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::Create(const std::string& FileName) {
  CheckOpen(FileName);
  auto Stream = Target().Create(FileName);
  return Watch(std::move(Stream), FileName);
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::OpenWrite(const std::string& FileName) {
  CheckOpen(FileName);
  auto Stream = Target().OpenWrite(FileName);
  return Watch(std::move(Stream), FileName);
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::CreateUnique(const std::string& NamePrefix) {
  CheckOpen(NamePrefix);
  auto Stream = Target().CreateUnique(NamePrefix);
  // The unique name exists only after creation, so faults are matched against the created file's
  // name, not the prefix.
  const std::string Name = Stream->FileName();
  return Watch(std::move(Stream), Name);
}

bool TFaultyPlatform::RenameFile(const std::string& From, const std::string& To) {
  // The call is counted even under FailRename, which then reports false.
  return !CallFails("RenameFile " + From) && !FailRename && Target().RenameFile(From, To);
}

platform::TMarkResult TFaultyPlatform::MarkArchived(const std::string& FileName, const platform::TFileState& Stored) {
  // Refused is returned without asking the real platform, so no mark is set.
  if (CallFails("MarkArchived " + FileName) || RefuseMarks) return platform::TMarkResult::Refused;
  return Target().MarkArchived(FileName, Stored);
}

std::string TFaultyPlatform::FolderReadError(const std::string& Folder) {
  // The reason is given only for UnreadableFolder itself, matching the searches that find nothing
  // there.
  if (CallFails("FolderReadError " + Folder) || (!UnreadableFolder.empty() && Folder == UnreadableFolder))
    return "Permission denied";
  return Target().FolderReadError(Folder);
}

platform::TEntryStatus TFaultyPlatform::EntryStatus(const std::string& FileName, bool FollowLinks) {
  // A failed lookup returns a default-constructed status.
  if (CallFails("EntryStatus " + FileName)) return {};
  return Target().EntryStatus(FileName, FollowLinks);
}

std::unique_ptr<platform::TTargetFolder> TFaultyPlatform::OpenTargetFolder(const std::string& Base,
                                                                           const std::string& Below) {
  CheckOpen(Base + Below);
  // Wrapping the folder makes the streams of restored files counted and faultable too.
  return std::make_unique<TWatchedFolder>(Target().OpenTargetFolder(Base, Below), *this);
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::Watch(std::unique_ptr<platform::TFileStream> Stream,
                                                              const std::string& FaultName) {
  // Write faults match by prefix, so "/t/a" also catches "/t/ab"; read faults need the exact name,
  // and FailFlush applies only to streams whose writes are faulty.
  const bool Faulty = !FailWritesOf.empty() && FaultName.rfind(FailWritesOf, 0) == 0;
  const bool FailingReads = !FailReadsOf.empty() && FaultName == FailReadsOf;
  return std::make_unique<TWatchedStream>(std::move(Stream), *this, Faulty ? FailWritesAfter : NoLimit,
                                          FailingReads ? FailReadsAfter : NoLimit, Faulty && FailFlush);
}

}  // namespace stovrane::test
