// Checks of how an operation ended: the message of the exception it threw,
// and that it released every file and cleared Busy.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "stovrane/backup.h"
#include "support/faulty_platform.h"

namespace stovrane::test {

// The message of the EStovraneError that Action throws; empty (and the test
// fails) when it throws none.
template <class TAction>
std::string ErrorMessageOf(TAction&& Action) {
  try {
    Action();
  } catch (const EStovraneError& Error) {
    return Error.what();
  }
  ADD_FAILURE() << "no EStovraneError was thrown";
  return "";
}

// True when Text contains Part.
inline bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// After an operation, however it ended: no file left open, and idle.
inline void ExpectReleased(const TFaultyPlatform& Platform, const TStovrane& Stovrane) {
  EXPECT_EQ(Platform.OpenStreams, 0) << "a file stream is still open";
  EXPECT_FALSE(Stovrane.Busy());
}

}  // namespace stovrane::test
