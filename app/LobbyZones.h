// LobbyZones: the lobby's zones as the site lists them (answer 39) and counts them (keep-alive
// answers), kept as a plain model with a lookup by zone id. The zone list window reads it.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kycom/msg/gep_msg_records.h"
#include "platform/base/CString.h"

struct LobbyZone {
  uint32_t id = 0;
  CString name;
  CString desc;
  CString url;
  CString icon;
  int64_t onlineCount = -1;  // -1 when the site gave no count
};

class LobbyZones {
 public:
  // Replaces the zones with the branches of the first directory of a list answer.
  void SetZones(const gep_msg_39& answer);
  void Clear();
  // Takes the names and counts of a keep-alive answer's first group for the zones it names.
  // Returns the number of zones changed.
  int ApplyCounts(const gep_msg_29& answer);

  const std::vector<LobbyZone>& zones() const { return zones_; }
  // The zone with that id, or null.
  const LobbyZone* FindZone(uint32_t id) const;

 private:
  std::vector<LobbyZone> zones_;
  std::map<uint32_t, size_t> index_;  // zone id -> position in zones_
};
