/*
 * Keeps the zones as rows, with a map from id to row number. SetZones rebuilds both from a list
 * answer, and ApplyCounts later edits names and counts in place through the map. Rows are only
 * appended, or cleared together with the map, so stored row numbers stay right; removing or
 * sorting rows would break FindZone.
 */
#include "lobby/LobbyZones.h"

#include <limits>

namespace {
CString FromText(const gep_text& text) { return CString(std::u16string_view(text)); }
}  // namespace

ZoneItem ZoneItem::FromEntry(const gep_dir_entry& entry) {
  ZoneItem zone;
  zone.name = FromText(entry.name);
  zone.description = FromText(entry.desc);
  zone.address = FromText(entry.url);
  zone.iconName = FromText(entry.icon);
  zone.onlineCount = ZoneCount(entry.value4);
  return zone;
}

int32_t ZoneCount(uint32_t count) {
  if (count == 0xFFFFFFFFu) return -1;
  // 3000000000 becomes 2147483647 here instead of turning negative, which would read as a missing
  // count.
  constexpr uint32_t kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(count > kMax ? kMax : count);
}

CString ZoneIconFileName(const CString& name) {
  int cut = -1;
  for (int i = 0; i < name.GetLength(); ++i)
    if (name[i] == u'/' || name[i] == u'\\' || name[i] == u':') cut = i;
  // Without a separator cut is still -1, so the whole name is kept; "a/b:c.png" gives "c.png", and
  // a name ending in a separator gives an empty text.
  CString file = name.Mid(cut + 1);
  if (file == u"." || file == u"..") file.Empty();
  return file;
}

ZoneItem* LobbyZones::Add(uint32_t id, ZoneItem zone) {
  // The size before push_back is the row the new zone will get. A repeated id leaves the map as it
  // was, so returning here keeps both containers in step.
  const auto [slot, added] = index_.emplace(id, zones_.size());
  if (!added) return nullptr;
  // Unsigned, so the text reads back as the same number for every id.
  zone.id.Format(u"%u", id);
  zone.idNumber = id;
  zones_.push_back(std::move(zone));
  // Valid until the next Add or Clear, since a growing vector may move its zones.
  return &zones_.back();
}

void LobbyZones::SetZones(const gep_msg_39& answer) {
  Clear();
  if (answer.directories.empty()) return;
  for (const gep_dir_branch& branch : answer.directories.front().branches)
    Add(branch.entry.id, ZoneItem::FromEntry(branch.entry));
}

void LobbyZones::Clear() {
  zones_.clear();
  index_.clear();
}

int LobbyZones::ApplyCounts(const gep_msg_29& answer) {
  if (answer.groups.empty()) return 0;
  int changed = 0;
  for (const gep_count_node& node : answer.groups.front().nodes) {
    ZoneItem* zone = FindZone(node.id);
    if (zone == nullptr) continue;
    const CString name = FromText(node.text1);
    const int32_t count = ZoneCount(node.count);
    if (zone->name == name && zone->onlineCount == count) continue;
    zone->name = name;
    zone->onlineCount = count;
    ++changed;
  }
  return changed;
}

ZoneItem* LobbyZones::at(int index) {
  if (index < 0 || index >= size()) return nullptr;
  return &zones_[static_cast<size_t>(index)];
}

const ZoneItem* LobbyZones::at(int index) const { return const_cast<LobbyZones*>(this)->at(index); }

ZoneItem* LobbyZones::FindZone(uint32_t id) {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : &zones_[found->second];
}

const ZoneItem* LobbyZones::FindZone(uint32_t id) const {
  return const_cast<LobbyZones*>(this)->FindZone(id);
}

int64_t LobbyZones::TotalOnline() const {
  // 64 bits, because two zones at the 32-bit limit would already overflow an int32_t.
  int64_t total = 0;
  for (const ZoneItem& zone : zones_)
    if (zone.onlineCount > 0) total += zone.onlineCount;
  return total;
}
