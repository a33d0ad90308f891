/*
 * Fault-injecting streams: TFailingStream counts writes and throws from the chosen one on, and
 * TFakeFileStream serves preset bytes but throws on read or close when asked.
 */
#include "support/fault_streams.h"

namespace stovrane::test {

std::size_t TFailingStream::Write(const void* Buffer, std::size_t Count) {
  ++FWrites;
  // A write that throws is still counted, so Writes includes failed attempts.
  if (FFailingWrite != 0 && FWrites >= FFailingWrite) throw platform::EStreamError("Cannot write to " + Name());
  return FData.Write(Buffer, Count);
}

TFakeFileStream::TFakeFileStream(const std::string& Bytes, std::string Name) : TFileStream(std::move(Name)) {
  FData.WriteBuffer(Bytes.data(), Bytes.size());
  // Rewinds, so that reads start at the first preset byte.
  FData.Seek(0);
}

std::size_t TFakeFileStream::Read(void* Buffer, std::size_t Count) {
  if (FailReads) throw platform::EStreamError("Cannot read from file \"" + FileName() + "\"");
  return FData.Read(Buffer, Count);
}

void TFakeFileStream::Close() {
  if (FailClose) throw platform::EStreamError("Cannot close file \"" + FileName() + "\"");
}

}  // namespace stovrane::test
