// What the catalogue records of an entry besides its data: the POSIX
// metadata a backup reads from the platform, with owner names looked up
// once per number, and the numbering of hard-link groups.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backup/catalogue.h"
#include "stovrane/platform.h"

namespace stovrane {

// User and group names by number, each asked of the platform once.
class TOwnerNames {
 public:
  const std::string& User(platform::TPlatform& Platform, std::uint32_t Uid);
  const std::string& Group(platform::TPlatform& Platform, std::uint32_t Gid);

 private:
  std::unordered_map<std::uint32_t, std::string> FUsers;
  std::unordered_map<std::uint32_t, std::string> FGroups;
};

// An entry of kind Kind named Name carrying the mode, owner and time of Status.
catalogue::TEntry MetadataEntry(TCatalogueKind Kind, const std::string& Name, const platform::TEntryStatus& Status,
                                platform::TPlatform& Platform, TOwnerNames& Owners);

// Device and inode of a stored file.
using TFileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// Gives the files of Entries that share an identity with another one a
// common non-zero link group, numbered from 1 in the order first met.
// Identities holds one identity for each file entry, in order; an identity
// of {0, 0} (unknown) is never grouped.
void NumberLinkGroups(std::vector<catalogue::TEntry>& Entries, const std::vector<TFileIdentity>& Identities);

}  // namespace stovrane
