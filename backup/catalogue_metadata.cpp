/*
 * Builds catalogue entries from a platform status and numbers hard-link groups. TOwnerNames asks
 * the platform for a user or group name only on the first request for that number and answers
 * later requests from its maps. NumberLinkGroups walks the file entries and Identities in step, so
 * Identities must list one identity per file entry, in entry order.
 */
#include "backup/catalogue_metadata.h"

namespace stovrane {
namespace {

template <typename TLookUp>
const std::string& Cached(std::unordered_map<std::uint32_t, std::string>& Names, std::uint32_t Id, TLookUp LookUp) {
  auto Found = Names.find(Id);
  // The name is looked up only on a miss, and the returned reference stays valid because rehashing
  // an unordered_map never moves its elements.
  if (Found == Names.end()) Found = Names.emplace(Id, LookUp(Id)).first;
  return Found->second;
}

}  // namespace

const std::string& TOwnerNames::User(platform::TPlatform& Platform, std::uint32_t Uid) {
  return Cached(FUsers, Uid, [&Platform](std::uint32_t Id) { return Platform.UserName(Id); });
}

const std::string& TOwnerNames::Group(platform::TPlatform& Platform, std::uint32_t Gid) {
  return Cached(FGroups, Gid, [&Platform](std::uint32_t Id) { return Platform.GroupName(Id); });
}

catalogue::TEntry MetadataEntry(TCatalogueKind Kind, const std::string& Name, const platform::TEntryStatus& Status,
                                platform::TPlatform& Platform, TOwnerNames& Owners) {
  catalogue::TEntry Entry;
  Entry.Kind = Kind;
  Entry.Name = Name;
  Entry.Mode = Status.Mode;
  Entry.Uid = Status.Uid;
  Entry.Gid = Status.Gid;
  Entry.User = Owners.User(Platform, Status.Uid);
  Entry.Group = Owners.Group(Platform, Status.Gid);
  Entry.ModifiedNs = Status.ModifiedNs;
  return Entry;
}

void NumberLinkGroups(std::vector<catalogue::TEntry>& Entries, const std::vector<TFileIdentity>& Identities) {
  std::map<TFileIdentity, int> Names;
  // Counts how many file entries share each identity, so that lone files can be left ungrouped.
  for (const TFileIdentity& Identity : Identities) ++Names[Identity];
  std::map<TFileIdentity, std::uint32_t> Groups;
  std::size_t File = 0;
  for (catalogue::TEntry& Entry : Entries) {
    if (Entry.Kind != catalogue::ckFile || File >= Identities.size()) continue;
    const TFileIdentity& Identity = Identities[File++];
    // Example: identities A, B, A, C, B give A group 1 and B group 2, while C stays ungrouped
    // because its count is 1.
    if (Identity == TFileIdentity{0, 0} || Names[Identity] < 2) continue;
    // Groups.size() is read before the insert, so the first new identity gets 1; a repeated
    // identity keeps its earlier number.
    const auto [Group, New] = Groups.emplace(Identity, static_cast<std::uint32_t>(Groups.size() + 1));
    Entry.LinkGroup = Group->second;
  }
}

}  // namespace stovrane
