// Where the suite runs on Windows: the system itself, or Wine standing in.
#pragma once

namespace stovrane::test {

// True under Wine, whose file system differs from Windows' in places (the
// archive attribute, symbolic links, junctions).
bool RunsUnderWine();

}  // namespace stovrane::test
