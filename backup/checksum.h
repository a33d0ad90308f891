// The archive's checksum: XXH3 64-bit (xxHash), over file bytes, volumes
// and the catalogue. Fed piece by piece; Value() does not end the sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace stovrane {

class TChecksum {
 public:
  TChecksum();
  ~TChecksum();
  TChecksum(TChecksum&&) noexcept;
  TChecksum& operator=(TChecksum&&) noexcept;

  void Reset();
  void Add(const void* Data, std::size_t Count);
  std::uint64_t Value() const;

  // The checksum of Data in one step.
  static std::uint64_t Of(std::string_view Data);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace stovrane
