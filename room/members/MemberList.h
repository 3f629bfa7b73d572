// MemberList: the content of one member list page: the items in member order, an index from id
// text to the item's place, and the search filter. Rows are what the page draws: the matches
// of the filter, or every item without one. The row count is always derived from the content.
//
// Ordered by the CompareMembers given at construction or by Reorder; an insert or removal costs a
// binary search plus the shift of a vector of pointers (the items themselves never move, so a
// big room costs a few microseconds more per change, not a copy of every item); a row lookup
// is O(1). UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "room/members/CompareMembers.h"

class MemberList {
 public:
  explicit MemberList(CompareMembers order = CompareMembers{}) : m_order(order) {}

  // Replaces the row with the same id text (exact comparison) by a copy of `item` with its
  // pictures cleared. The filter is applied again.
  void Add(const MemberItem& item);
  // Removes the row with this id text; nothing when there is none.
  void Remove(const CString& idText);
  void Clear();
  // Replaces the content by `items` (sorted once), keeping the ticks of members that stay and
  // leaving out the item whose id text is `ownId` (none when empty).
  void AddMembers(std::vector<MemberItem> items, const CString& ownId);
  // Sorts again under another order (the priority table changed).
  void Reorder(CompareMembers order);

  // Lower-cases the text; an empty text shows every item.
  void SetFilter(const CString& text);
  const CString& Filter() const { return m_filter; }

  int MemberCount() const { return static_cast<int>(m_items.size()); }
  int RowCount() const;
  int CheckedCount() const;
  // The item at a set position, or null at or past the end.
  const MemberItem* GetItemAt(int position) const;
  MemberItem* GetItemAt(int position);
  // The set position shown at display row r, or -1.
  int PositionOfRow(int row) const;
  // The display row of the item with this numeric id, or -1 when no row shows it.
  int RowOfId(int64_t id) const;
  // The set position of the item with this id text, or -1.
  int PositionOf(const CString& idText) const;
  // A copy of the items in member order.
  std::vector<MemberItem> Items() const;
  const CompareMembers& Order() const { return m_order; }

 private:
  using Key = std::u16string;
  static Key KeyOf(const CString& id) { return Key(id.GetString()); }
  using Slot = std::unique_ptr<MemberItem>;
  std::vector<Slot>::iterator Find(const CString& idText);
  void Sort();
  void RebuildIndex();
  void ApplyFilter();
  bool Matches(const MemberItem& item) const;

  CompareMembers m_order;
  std::vector<Slot> m_items;  // sorted by m_order
  // id text -> the order fields of the listed item, to find its place by binary search.
  std::unordered_map<Key, MemberItem> m_index;
  CString m_filter;
  std::vector<int> m_matches;  // set positions, in order, when a filter is set
};
