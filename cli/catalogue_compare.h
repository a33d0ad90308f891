// What compare finds on disk against the catalogue's record of an entry,
// beyond a file's contents: its kind, a link's target, mode and owner.
#pragma once

#include <string>

#include "stovrane/backup.h"

namespace stovrane::cli {

// What differs between Entry and what its stored name holds on disk (a link
// is not followed); empty when nothing does.
std::string MetadataDifference(const TCatalogueEntry& Entry);

}  // namespace stovrane::cli
