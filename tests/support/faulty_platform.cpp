#include "support/faulty_platform.h"

#include <cstdint>
#include <utility>

namespace stovrane::test {
namespace {

// Forwards to a real file stream and counts itself among the open ones;
// writes fail once Limit bytes have passed, and Flush and Close fail when
// FailFlush is set.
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
  platform::TFileState State() override { return FTarget->State(); }
  void Close() override {
    if (FFailFlush) throw platform::EStreamError("Cannot write to " + FileName() + ": injected failure");
    FTarget->Close();
  }

 private:
  std::unique_ptr<platform::TFileStream> FTarget;
  int& FOpenStreams;
  const std::int64_t& FLimit;
  bool FFailFlush;
  std::int64_t FWritten = 0;
};

const std::int64_t NoWriteLimit = INT64_MAX;

}  // namespace

std::unique_ptr<platform::TFileStream> TFaultyPlatform::OpenRead(const std::string& FileName) {
  if (FileName == FailOpenOf && ++FOpenCalls >= FailOpenFromCall)
    throw platform::EFOpenError("Cannot open " + FileName + ": injected failure");
  return Watch(Target().OpenRead(FileName));
}

std::string TFaultyPlatform::CreateTempFile(const std::string& Prefix) {
  if (FailTempFile) throw platform::EFOpenError("Cannot create a temporary file: injected failure");
  TempFiles.push_back(Target().CreateTempFile(Prefix));
  return TempFiles.back();
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::Create(const std::string& FileName) {
  return Watch(Target().Create(FileName));
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::OpenWrite(const std::string& FileName) {
  return Watch(Target().OpenWrite(FileName));
}

std::unique_ptr<platform::TFileStream> TFaultyPlatform::Watch(std::unique_ptr<platform::TFileStream> Stream) {
  const bool Faulty = Stream->FileName() == FailWritesOf;
  return std::make_unique<TWatchedStream>(std::move(Stream), OpenStreams, Faulty ? FailWritesAfter : NoWriteLimit,
                                          Faulty && FailFlush);
}

}  // namespace stovrane::test
