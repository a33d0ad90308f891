/*
 * Wraps every stream this test platform opens in a forwarding stream that raises OpenStreams when
 * built and lowers it when destroyed, so a stream an operation never releases leaves the count
 * above zero. Only streams from Create carry the configured faults: a byte budget that shrinks
 * with each write, and a flush that throws. OpenRead can fail before any stream exists, so nothing
 * is counted in that case.
 */
#include "support/test_platform.h"

#include <algorithm>

namespace stovrane::test {

namespace {

// Forwards to the real stream; counts itself; applies the injected faults.
class TTrackedStream final : public platform::TFileStream {
 public:
  TTrackedStream(std::unique_ptr<platform::TFileStream> Inner, int& OpenStreams, std::size_t WriteLimit,
                 bool FailFlush)
      : TFileStream(Inner->FileName()),
        FInner(std::move(Inner)),
        FOpenStreams(OpenStreams),
        FWriteRoom(WriteLimit),
        FFailFlush(FailFlush) {
    ++FOpenStreams;
  }
  ~TTrackedStream() override { --FOpenStreams; }

  std::size_t Read(void* Buffer, std::size_t Count) override { return FInner->Read(Buffer, Count); }
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    // Writes are clipped to the remaining budget: with 100 bytes left, a 150-byte write moves 100
    // and every later write moves 0, a short write as on a full disk.
    const std::size_t Moved = FInner->Write(Buffer, std::min(Count, FWriteRoom));
    FWriteRoom -= Moved;
    return Moved;
  }
  std::int64_t Position() const override { return FInner->Position(); }
  void Seek(std::int64_t Position) override { FInner->Seek(Position); }
  std::int64_t Size() override { return FInner->Size(); }
  void Skip(std::int64_t Count) override { FInner->Skip(Count); }
  void Flush() override {
    // Throws before the inner stream is flushed, so its buffered bytes are not written.
    if (FFailFlush) throw platform::EStreamError("Cannot write to file \"" + FileName() + "\": disk full");
    FInner->Flush();
  }
  std::int32_t GetDate() override { return FInner->GetDate(); }
  bool SetDate(std::int32_t DosDateTime) override { return FInner->SetDate(DosDateTime); }
  void Close() override { FInner->Close(); }

 private:
  std::unique_ptr<platform::TFileStream> FInner;
  int& FOpenStreams;
  std::size_t FWriteRoom;
  bool FFailFlush;
};

}  // namespace

std::unique_ptr<platform::TFileStream> TTestPlatform::Track(std::unique_ptr<platform::TFileStream> Stream,
                                                            bool Faulty) {
  // Streams without faults get the largest size_t as their budget, so in practice they are never
  // clipped.
  return std::make_unique<TTrackedStream>(std::move(Stream), OpenStreams,
                                          Faulty ? CreatedWriteLimit : static_cast<std::size_t>(-1),
                                          Faulty && FailCreatedFlush);
}

std::unique_ptr<platform::TFileStream> TTestPlatform::OpenRead(const std::string& FileName) {
  if (FailOpenRead) throw platform::EFOpenError("Cannot open file \"" + FileName + "\": Permission denied");
  return Track(Target().OpenRead(FileName), false);
}

std::unique_ptr<platform::TFileStream> TTestPlatform::Create(const std::string& FileName) {
  return Track(Target().Create(FileName), true);
}

std::unique_ptr<platform::TFileStream> TTestPlatform::OpenWrite(const std::string& FileName) {
  return Track(Target().OpenWrite(FileName), false);
}

}  // namespace stovrane::test
