#include "support/faulty_platform.h"

#include <cstdint>
#include <map>
#include <utility>

namespace stovrane::test {
namespace {

// Forwards to a real file stream and counts itself among the open ones;
// writes fail once Limit bytes have passed, and Flush fails when FailFlush
// is set.
class TWatchedStream final : public platform::TFileStream {
 public:
  TWatchedStream(std::unique_ptr<platform::TFileStream> Target, int& OpenStreams, const std::int64_t& Limit,
                 bool FailFlush)
      : TFileStream(Target->FileName()),
        FTarget(std::move(Target)),
        FOpenStreams(OpenStreams),
        FLimit(Limit),
        FFailFlush(FailFlush) {
    ++FOpenStreams;
  }
  ~TWatchedStream() override { --FOpenStreams; }

  std::size_t Read(void* Buffer, std::size_t Count) override { return FTarget->Read(Buffer, Count); }
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    if (FWritten + static_cast<std::int64_t>(Count) > FLimit)
      throw platform::EStreamError("Cannot write to " + FileName() + ": injected failure");
    FWritten += static_cast<std::int64_t>(Count);
    return FTarget->Write(Buffer, Count);
  }
  std::int64_t Position() const override { return FTarget->Position(); }
  void Seek(std::int64_t Position) override { FTarget->Seek(Position); }
  std::int64_t Size() override { return FTarget->Size(); }
  void Flush() override {
    if (FFailFlush) throw platform::EStreamError("Cannot write to " + FileName() + ": injected failure");
    FTarget->Flush();
  }
  std::int32_t GetDate() override { return FTarget->GetDate(); }
  bool SetDate(std::int32_t DosDateTime) override { return FTarget->SetDate(DosDateTime); }
  void Close() override { FTarget->Close(); }

 private:
  std::unique_ptr<platform::TFileStream> FTarget;
  int& FOpenStreams;
  const std::int64_t& FLimit;
  bool FFailFlush;
  std::int64_t FWritten = 0;
};

const std::int64_t NoWriteLimit = INT64_MAX;

}  // namespace

// Forwards to a real target folder; its file streams are watched under the
// name of the target they stand for.
class TWatchedFolder final : public platform::TTargetFolder {
 public:
  TWatchedFolder(std::unique_ptr<platform::TTargetFolder> Target, TFaultyPlatform& Platform)
      : FTarget(std::move(Target)), FPlatform(Platform) {}
  const std::string& Path() const override { return FTarget->Path(); }
  platform::TEntryStatus Status(const std::string& Name) override { return FTarget->Status(Name); }
  std::unique_ptr<platform::TFileStream> CreateTemporary(const std::string& Name) override {
    auto Stream = FTarget->CreateTemporary(Name);
    const std::string Temporary = Stream->FileName().substr(Stream->FileName().rfind('/') + 1);
    const std::string& Folder = FTarget->Path();
    FTargets[Temporary] = Folder + (Folder.back() == '/' ? "" : "/") + Name;
    return FPlatform.Watch(std::move(Stream), FTargets[Temporary]);
  }
  std::unique_ptr<platform::TFileStream> OpenWrite(const std::string& Name) override {
    if (FTargets[Name] == FPlatform.FailReopenOf)
      throw platform::EFOpenError("Cannot open " + FTarget->Path() + "/" + Name + ": injected failure");
    return FPlatform.Watch(FTarget->OpenWrite(Name), FTargets[Name]);
  }
  void Rename(const std::string& From, const std::string& To) override { FTarget->Rename(From, To); }
  bool Remove(const std::string& Name) override { return FTarget->Remove(Name); }

 private:
  std::unique_ptr<platform::TTargetFolder> FTarget;
  TFaultyPlatform& FPlatform;
  std::map<std::string, std::string> FTargets;  // temporary name to target name
};

std::unique_ptr<platform::TFileStream> TFaultyPlatform::OpenRead(const std::string& FileName) {
  if (FileName == FailOpenOf && ++FOpenCalls >= FailOpenFromCall)
    throw platform::EFOpenError("Cannot open " + FileName + ": injected failure");
  auto Stream = Target().OpenRead(FileName);
  return Watch(std::move(Stream), FileName);
}

std::string TFaultyPlatform::CreateTempFile(const std::string& Prefix) {
  if (FailTempFile) throw platform::EFOpenError("Cannot create a temporary file: injected failure");
  TempFiles.push_back(Target().CreateTempFile(Prefix));
  return TempFiles.back();
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::Create(const std::string& FileName) {
  auto Stream = Target().Create(FileName);
  return Watch(std::move(Stream), FileName);
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::OpenWrite(const std::string& FileName) {
  auto Stream = Target().OpenWrite(FileName);
  return Watch(std::move(Stream), FileName);
}

std::unique_ptr<platform::TTargetFolder> TFaultyPlatform::OpenTargetFolder(const std::string& Base,
                                                                           const std::string& Below) {
  return std::make_unique<TWatchedFolder>(Target().OpenTargetFolder(Base, Below), *this);
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::Watch(std::unique_ptr<platform::TFileStream> Stream,
                                                              const std::string& FaultName) {
  const bool Faulty = FaultName == FailWritesOf;
  return std::make_unique<TWatchedStream>(std::move(Stream), OpenStreams, Faulty ? FailWritesAfter : NoWriteLimit,
                                          Faulty && FailFlush);
}

}  // namespace stovrane::test
