// LobbyZones: the lobby's zones as the site lists them (answer 39) and counts them (keep-alive
// answers). One model serves the zone list panel's rows and the lobby's lookups by id: the rows
// keep the site's order, and an id -> row map makes a lookup (and so a keep-alive update of
// every zone) logarithmic per zone. A repeated id keeps the first record.
//
// Each zone owns its icon picture. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kycom/msg/gep_msg_records.h"
#include "platform/base/CString.h"
#include "platform/gdi/CGdiObject.h"

struct ZoneItem {
  CString id;             // the zone's id number as decimal text
  uint32_t idNumber = 0;  // the same id as a number
  CString name;
  CString address;  // the zone's page
  CString description;
  CString iconName;               // as the site gave it; reduce with ZoneIconFileName before use
  int32_t onlineCount = -1;       // -1 when the site gave no count
  std::unique_ptr<CBitmap> icon;  // null when no picture was loaded

  // The texts of a list answer's zone record, with no icon.
  static ZoneItem FromEntry(const gep_dir_entry& entry);
};

// A site count as the list shows it: the "no count" value 0xFFFFFFFF reads as -1, anything
// beyond the 32-bit signed range as its largest value.
int32_t ZoneCount(uint32_t count);
// The last path component of a site's icon name, so the name can only pick a file of the icon
// folder; empty for an empty name, "." or "..".
CString ZoneIconFileName(const CString& name);

class LobbyZones {
 public:
  // Appends the zone under `id` (its id text and number are set from it) unless the id is already
  // listed; the added zone, or null for a repeated id (which changes nothing).
  ZoneItem* Add(uint32_t id, ZoneItem zone);
  // Replaces the zones with those of the first directory of a list answer (no icons).
  void SetZones(const gep_msg_39& answer);
  void Clear();
  // Takes the names and counts of a keep-alive answer's first group for the zones it names.
  // Returns the number of zones whose name or count changed (a zone sent as it was is not).
  int ApplyCounts(const gep_msg_29& answer);

  const std::vector<ZoneItem>& zones() const { return zones_; }
  int size() const { return static_cast<int>(zones_.size()); }
  // The zone in row `index`, or null out of range.
  ZoneItem* at(int index);
  const ZoneItem* at(int index) const;
  // The zone with that id, or null.
  ZoneItem* FindZone(uint32_t id);
  const ZoneItem* FindZone(uint32_t id) const;
  // The sum of the positive counts.
  int64_t TotalOnline() const;

 private:
  std::vector<ZoneItem> zones_;
  std::map<uint32_t, size_t> index_;  // zone id -> row
};
