// MemberList: the content of one member list page: the members in member order and the search
// filter. Rows are what the page draws: the matches of the filter, or every member without one.
// The row count is always derived from the content.
//
// A list keeps its items (a dialog's own list), or reads its members' records from elsewhere
// (ReadRecords: the room's member panel, whose members the room lists already, and the room's
// dialogs that follow the panel's list with ListKeysOf). A list that reads records keeps one
// order key a member and builds items only for the members asked for (the rows shown), keeping
// those until TrimShown; an item asked for after its member's record went shows only the id.
// Such a list finds a member by a pass over its keys (no index of its own) and keeps its ticks
// as a sorted list of the ids ticked.
//
// Ordered by the CompareMembers given at construction or by Reorder; an insert or removal costs a
// binary search plus the shift of a vector of small slots (the items themselves never move, so a
// big room costs a few microseconds more per change, not a copy of every item); a row lookup
// is O(1). Each slot carries its item's order key, so sorting touches no item. UI thread only.
//
// REQUIRES: an item reached through the mutable GetItemAt keeps its id text and the fields of
// its order key (queue number, title, badge level, manager role): the list filed it by them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/RoomUser.h"
#include "platform/base/release_queue.h"
#include "platform/base/sharded_map.h"
#include "room/members/CompareMembers.h"

class MemberList {
 public:
  // Where a list that keeps no items reads its members: the record of an id (null when there is
  // none), and the item made of a record under a title (2 major, 4 madam, 0 none). Both are
  // called on the UI thread only, and neither may change the list.
  struct Records {
    std::function<const RoomUser*(int64_t id)> find;
    std::function<void(const RoomUser& user, int title, MemberItem& item)> fill;
  };

  explicit MemberList(CompareMembers order = CompareMembers{}) : m_order(order) {}

  // From now on the list reads its members through `records` and keeps no items (a null `find`:
  // it keeps items again); it is emptied.
  void ReadRecords(Records records);
  bool ReadsRecords() const { return static_cast<bool>(m_records.find); }
  // Frees the items built for rows once more than a screenful of them are kept. Items handed
  // out before are invalid after it: call it where no caller holds one (before a paint).
  void TrimShown();
  // The item of this member is built again when next asked for (its record changed).
  void ForgetShown(int64_t id) const { m_shown.erase(id); }
  // Items kept for rows of a list that reads records.
  size_t ShownItems() const { return m_shown.size(); }
  // Lists the members of `source` whose keys `keep` takes, in its order and under it, as keys
  // only (nothing is made of them). REQUIRES: the list reads records, those of `source`'s
  // members. Members ticked before keep their ticks; the items of rows are made again.
  void ListKeysOf(const MemberList& source,
                  const std::function<bool(const MemberOrderKey& key)>& keep);
  // The record of the member at a set position, or of an id, in a list that reads records; null
  // in a list that keeps items and for a member whose record is gone.
  const RoomUser* RecordAt(int position) const;
  const RoomUser* Record(int64_t id) const;

  // Replaces the row with the same id text (exact comparison) by a copy of `item` with its
  // pictures cleared. The filter is applied again.
  void Add(const MemberItem& item);
  // Removes the row with this id text; nothing when there is none.
  void Remove(const CString& idText);
  // Removes the rows of these id texts in one pass (the filter applied once).
  void RemoveMembers(const std::vector<CString>& idTexts);
  void Clear();
  // The same, handing the items (and the index over them, first) to `leftovers` to free.
  void ClearInto(platform::ReleaseQueue& leftovers);
  // Replaces the content by `items` (sorted once), keeping the ticks of members that stay and
  // leaving out the item whose id text is `ownId` (none when empty). Of items with the same id
  // text the first is kept. The second form takes the items as they are, without moving them.
  void AddMembers(std::vector<MemberItem> items, const CString& ownId);
  void AddMembers(std::vector<std::unique_ptr<MemberItem>> items, const CString& ownId);
  // Adds `items` (in list order) to the content, which stays sorted: a sort of the new items and
  // one merge, so a list handed over in parts costs about what one AddMembers does. A later
  // record of an id replaces an earlier one, in `items` or already listed.
  void MergeMembers(std::vector<std::unique_ptr<MemberItem>> items);
  // Makes room for `count` items in all (the list's slots; the index grows as items come).
  void Reserve(size_t count);
  // Sorts again under another order (the priority table changed).
  void Reorder(CompareMembers order);

  // Lower-cases the text; an empty text shows every item.
  void SetFilter(const CString& text);
  const CString& Filter() const { return m_filter; }

  int MemberCount() const { return static_cast<int>(m_items.size()); }
  int RowCount() const;
  // Ticks (lists with check marks): a list that keeps items keeps them on its items, one that
  // reads records keeps the ids ticked (its members' only), which the items made for rows show.
  int CheckedCount() const;
  bool Checked(int position) const;
  void SetChecked(int position, bool checked);
  // Ticks the member at each set position for which `ticked` is true, unticks the others.
  void SetCheckedWhere(const std::function<bool(int position)>& ticked);
  // The item at a set position, or null at or past the end. A list that reads records builds it
  // (valid until TrimShown or a change of that member).
  const MemberItem* GetItemAt(int position) const;
  MemberItem* GetItemAt(int position);
  // The order key at a set position, or null at or past the end.
  const MemberOrderKey* KeyAt(int position) const;
  // The set position shown at display row r, or -1.
  int PositionOfRow(int row) const;
  // The display row of the item with this numeric id, or -1 when no row shows it.
  int RowOfId(int64_t id) const;
  // The set position of the item with this id text, or -1.
  int PositionOf(const CString& idText) const;
  // A copy of the items in member order.
  std::vector<MemberItem> Items() const;
  // A copy of the item at a set position, built without keeping it (a default item past the end).
  MemberItem ItemCopyAt(int position) const;
  const CompareMembers& Order() const { return m_order; }

 private:
  // Keys of the index are views of the listed item's own id text, which lives as long as the
  // item is listed.
  using IdView = std::u16string_view;
  struct Slot {
    MemberOrderKey key;
    std::unique_ptr<MemberItem> item;  // null in a list that reads records
  };
  std::vector<Slot>::iterator Find(const CString& idText);
  void Sort();
  void ApplyFilter();
  bool Matches(const MemberItem& item) const;
  bool Matches(const MemberOrderKey& key) const;
  // A list that reads records: the item of a key, made from its member's record.
  void Build(const MemberOrderKey& key, MemberItem& item) const;
  MemberItem* Shown(const MemberOrderKey& key) const;

  CompareMembers m_order;
  std::vector<Slot> m_items;  // sorted by m_order
  // id text -> the order key of the listed item, to find its place by binary search (a list
  // that keeps items only). Sharded: a big room's index grows a few kilobytes at a time.
  platform::ShardedMap<IdView, MemberOrderKey> m_index;
  CString m_filter;
  std::vector<int> m_matches;  // set positions, in order, when a filter is set
  Records m_records;
  // Items built for rows of a list that reads records, by id.
  mutable std::unordered_map<int64_t, std::unique_ptr<MemberItem>> m_shown;
  // The ids ticked in a list that reads records, sorted.
  std::vector<int64_t> m_ticked;
  bool Ticked(int64_t id) const;
  void Untick(int64_t id);
};
