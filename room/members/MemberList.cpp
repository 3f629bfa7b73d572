#include "room/members/MemberList.h"

#include <algorithm>

namespace {

// Only the fields the order reads, so the index stays small.
MemberItem OrderKeyOf(const MemberItem& item) {
  MemberItem key;
  key.idText = item.idText;
  key.queueNumber = item.queueNumber;
  key.title = item.title;
  key.badgeLevel = item.badgeLevel;
  key.managerRole = item.managerRole;
  return key;
}

CString Lower(CString text) {
  text.MakeLower();
  return text;
}

}  // namespace

namespace {

// The member order between a stored slot and an item, both ways round.
struct SlotOrder {
  const CompareMembers& order;
  bool operator()(const std::unique_ptr<MemberItem>& a, const MemberItem& b) const {
    return order(*a, b);
  }
  bool operator()(const MemberItem& a, const std::unique_ptr<MemberItem>& b) const {
    return order(a, *b);
  }
  bool operator()(const std::unique_ptr<MemberItem>& a,
                  const std::unique_ptr<MemberItem>& b) const {
    return order(*a, *b);
  }
};

}  // namespace

std::vector<MemberList::Slot>::iterator MemberList::Find(const CString& idText) {
  auto found = m_index.find(KeyOf(idText));
  if (found == m_index.end()) return m_items.end();
  // Items with malformed ids compare equal, so look through the equal range for the text.
  auto [first, last] =
      std::equal_range(m_items.begin(), m_items.end(), found->second, SlotOrder{m_order});
  for (auto it = first; it != last; ++it)
    if ((*it)->idText == idText) return it;
  return m_items.end();
}

void MemberList::Sort() { std::stable_sort(m_items.begin(), m_items.end(), SlotOrder{m_order}); }

std::vector<MemberItem> MemberList::Items() const {
  std::vector<MemberItem> items;
  items.reserve(m_items.size());
  for (const Slot& slot : m_items) items.push_back(*slot);
  return items;
}

void MemberList::Add(const MemberItem& item) {
  auto old = Find(item.idText);
  if (old != m_items.end()) m_items.erase(old);
  auto copy = std::make_unique<MemberItem>(item);
  copy->ClearImages();
  auto at = std::upper_bound(m_items.begin(), m_items.end(), *copy, SlotOrder{m_order});
  m_index[KeyOf(copy->idText)] = OrderKeyOf(*copy);
  m_items.insert(at, std::move(copy));
  ApplyFilter();
}

void MemberList::Remove(const CString& idText) {
  auto old = Find(idText);
  if (old == m_items.end()) return;
  m_items.erase(old);
  m_index.erase(KeyOf(idText));
  ApplyFilter();
}

void MemberList::Clear() {
  m_items.clear();
  m_index.clear();
  m_matches.clear();
}

void MemberList::AddMembers(std::vector<MemberItem> items, const CString& ownId) {
  std::unordered_map<Key, int> ticks;
  for (const Slot& item : m_items) ticks[KeyOf(item->idText)] = item->checked;
  Clear();
  m_items.reserve(items.size());
  m_index.reserve(items.size());
  for (MemberItem& item : items) {
    if (!ownId.IsEmpty() && item.idText == ownId) continue;
    auto [at, added] = m_index.try_emplace(KeyOf(item.idText));
    if (!added) continue;  // the first record of an id wins
    item.ClearImages();
    if (!ticks.empty()) {
      auto tick = ticks.find(at->first);
      if (tick != ticks.end()) item.checked = tick->second;
    }
    at->second = OrderKeyOf(item);
    m_items.push_back(std::make_unique<MemberItem>(std::move(item)));
  }
  Sort();
  ApplyFilter();
}

void MemberList::Reorder(CompareMembers order) {
  m_order = order;
  Sort();
  ApplyFilter();
}

void MemberList::SetFilter(const CString& text) {
  m_filter = Lower(text);
  ApplyFilter();
}

bool MemberList::Matches(const MemberItem& item) const {
  return Lower(item.nick).Find(m_filter) >= 0 || Lower(item.idText).Find(m_filter) >= 0;
}

void MemberList::ApplyFilter() {
  m_matches.clear();
  if (m_filter.IsEmpty()) return;
  for (size_t i = 0; i < m_items.size(); ++i)
    if (Matches(*m_items[i])) m_matches.push_back(static_cast<int>(i));
}

int MemberList::RowCount() const {
  return m_filter.IsEmpty() ? MemberCount() : static_cast<int>(m_matches.size());
}

int MemberList::CheckedCount() const {
  return static_cast<int>(
      std::count_if(m_items.begin(), m_items.end(), [](const Slot& i) { return i->checked == 1; }));
}

const MemberItem* MemberList::GetItemAt(int position) const {
  if (position < 0 || position >= MemberCount()) return nullptr;
  return m_items[static_cast<size_t>(position)].get();
}

MemberItem* MemberList::GetItemAt(int position) {
  if (position < 0 || position >= MemberCount()) return nullptr;
  return m_items[static_cast<size_t>(position)].get();
}

int MemberList::PositionOfRow(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  return m_filter.IsEmpty() ? row : m_matches[static_cast<size_t>(row)];
}

int MemberList::PositionOf(const CString& idText) const {
  auto it = const_cast<MemberList*>(this)->Find(idText);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

int MemberList::RowOfId(int64_t id) const {
  for (int row = 0; row < RowCount(); ++row)
    if (MemberNumericId(*m_items[static_cast<size_t>(PositionOfRow(row))]) == id) return row;
  return -1;
}
