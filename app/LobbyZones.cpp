/*
 * Keeps the zones in a vector, in the site's order, with a map from id to position beside it.
 * SetZones rebuilds both, and ApplyCounts changes rows in place, so positions and the pointers
 * from FindZone hold until the next SetZones or Clear.
 */
#include "app/LobbyZones.h"

namespace {
CString FromText(const gep_text& text) { return CString(std::u16string_view(text)); }
}  // namespace

void LobbyZones::SetZones(const gep_msg_39& answer) {
  // Cleared before the check, so an answer without directories leaves the list empty.
  Clear();
  if (answer.directories.empty()) return;
  for (const gep_dir_branch& branch : answer.directories.front().branches) {
    const gep_dir_entry& e = branch.entry;
    LobbyZone zone;
    zone.id = e.id;
    zone.name = FromText(e.name);
    zone.desc = FromText(e.desc);
    zone.url = FromText(e.url);
    zone.icon = FromText(e.icon);
    // 0xFFFFFFFF means no count and becomes -1; the 64-bit field keeps large counts such as
    // 3000000000 positive.
    zone.onlineCount = e.value4 == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(e.value4);
    // A repeated id keeps its first zone for the lookup; the list shows both.
    index_.emplace(zone.id, zones_.size());
    zones_.push_back(std::move(zone));
  }
}

void LobbyZones::Clear() {
  zones_.clear();
  index_.clear();
}

int LobbyZones::ApplyCounts(const gep_msg_29& answer) {
  if (answer.groups.empty()) return 0;
  int changed = 0;
  for (const gep_count_node& node : answer.groups.front().nodes) {
    const auto found = index_.find(node.id);
    // Ids that are not listed are skipped, and a repeated id updates only its first row.
    if (found == index_.end()) continue;
    LobbyZone& zone = zones_[found->second];
    zone.name = FromText(node.text1);
    zone.onlineCount = node.count;
    ++changed;
  }
  return changed;
}

const LobbyZone* LobbyZones::FindZone(uint32_t id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : &zones_[found->second];
}
