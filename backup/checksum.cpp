/*
 * Wraps an XXH3 64-bit streaming state behind a pointer, which keeps moves cheap. The constructor
 * resets the state before first use, and Value reads the digest without ending the sum, so more
 * Add calls may follow it.
 */
#include "backup/checksum.h"

#include <xxhash.h>

#include <new>

namespace stovrane {

struct TChecksum::TState {
  TState() : Hash(XXH3_createState()) {
    // A null state from XXH3_createState means allocation failed, so it is reported as bad_alloc.
    if (Hash == nullptr) throw std::bad_alloc();
  }
  ~TState() { XXH3_freeState(Hash); }
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;
  XXH3_state_t* Hash;
};

TChecksum::TChecksum() : FState(std::make_unique<TState>()) { Reset(); }
TChecksum::~TChecksum() = default;
TChecksum::TChecksum(TChecksum&&) noexcept = default;
TChecksum& TChecksum::operator=(TChecksum&&) noexcept = default;

void TChecksum::Reset() { XXH3_64bits_reset(FState->Hash); }

void TChecksum::Add(const void* Data, std::size_t Count) { XXH3_64bits_update(FState->Hash, Data, Count); }

std::uint64_t TChecksum::Value() const { return XXH3_64bits_digest(FState->Hash); }

std::uint64_t TChecksum::Of(std::string_view Data) { return XXH3_64bits(Data.data(), Data.size()); }

}  // namespace stovrane
