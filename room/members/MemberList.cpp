#include "room/members/MemberList.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "platform/base/fresh_memory.h"

namespace {

CString Lower(CString text) {
  text.MakeLower();
  return text;
}

}  // namespace

std::vector<MemberList::Slot>::iterator MemberList::Find(const CString& idText) {
  const MemberOrderKey* found = m_index.Find(idText.view());
  if (found == nullptr) return m_items.end();
  // Items with malformed ids compare equal, so look through the equal range for the text.
  const MemberOrderKey key = *found;
  auto first = std::lower_bound(
      m_items.begin(), m_items.end(), key,
      [this](const Slot& slot, const MemberOrderKey& k) { return m_order(slot.key, k); });
  for (auto it = first; it != m_items.end() && !m_order(key, it->key); ++it)
    if (it->item->idText == idText) return it;
  return m_items.end();
}

void MemberList::Sort() {
  std::stable_sort(m_items.begin(), m_items.end(),
                   [this](const Slot& a, const Slot& b) { return m_order(a.key, b.key); });
}

std::vector<MemberItem> MemberList::Items() const {
  std::vector<MemberItem> items;
  items.reserve(m_items.size());
  for (const Slot& slot : m_items) items.push_back(*slot.item);
  return items;
}

void MemberList::Add(const MemberItem& item) {
  if (auto old = Find(item.idText); old != m_items.end()) {
    m_index.Erase(old->item->idText.view());
    m_items.erase(old);
  }
  auto copy = std::make_unique<MemberItem>(item);
  copy->ClearImages();
  const MemberOrderKey key = m_order.KeyOf(*copy);
  auto at = std::upper_bound(
      m_items.begin(), m_items.end(), key,
      [this](const MemberOrderKey& k, const Slot& slot) { return m_order(k, slot.key); });
  // Erased first: an entry left in place would keep its key, a view of another item's text.
  m_index.Erase(copy->idText.view());
  m_index[copy->idText.view()] = key;
  m_items.insert(at, Slot{key, std::move(copy)});
  ApplyFilter();
}

void MemberList::Remove(const CString& idText) {
  auto old = Find(idText);
  if (old == m_items.end()) return;
  m_index.Erase(old->item->idText.view());
  m_items.erase(old);
  ApplyFilter();
}

void MemberList::RemoveMembers(const std::vector<CString>& idTexts) {
  if (idTexts.empty() || m_items.empty()) return;
  std::unordered_set<IdView> gone;
  for (const CString& id : idTexts) gone.insert(id.view());
  const size_t listed = m_items.size();
  for (Slot& slot : m_items)
    if (gone.count(slot.item->idText.view()) != 0) {
      m_index.Erase(slot.item->idText.view());
      slot.item.reset();
    }
  std::erase_if(m_items, [](const Slot& slot) { return slot.item == nullptr; });
  if (m_items.size() != listed) ApplyFilter();
}

void MemberList::Clear() {
  m_index.clear();
  m_items.clear();
  m_matches.clear();
}

void MemberList::ClearInto(platform::ReleaseQueue& leftovers) {
  leftovers.Take(m_index.TakeShards());  // its keys are views of the items' texts
  leftovers.Take(std::move(m_items));
  m_matches.clear();
}

void MemberList::AddMembers(std::vector<MemberItem> items, const CString& ownId) {
  std::vector<std::unique_ptr<MemberItem>> owned;
  owned.reserve(items.size());
  for (MemberItem& item : items) owned.push_back(std::make_unique<MemberItem>(std::move(item)));
  AddMembers(std::move(owned), ownId);
}

void MemberList::AddMembers(std::vector<std::unique_ptr<MemberItem>> items, const CString& ownId) {
  std::unordered_map<std::u16string, int> ticks;
  for (const Slot& slot : m_items) ticks[slot.item->idText.str()] = slot.item->checked;
  Clear();
  m_items.reserve(items.size());
  platform::PrefaultReserved(m_items);
  for (std::unique_ptr<MemberItem>& item : items) {
    if (!ownId.IsEmpty() && item->idText == ownId) continue;
    auto [key, added] = m_index.TryEmplace(item->idText.view());
    if (!added) continue;  // the first record of an id wins
    item->ClearImages();
    if (!ticks.empty()) {
      auto tick = ticks.find(item->idText.str());
      if (tick != ticks.end()) item->checked = tick->second;
    }
    key = m_order.KeyOf(*item);
    m_items.push_back(Slot{key, std::move(item)});
  }
  Sort();
  ApplyFilter();
}

void MemberList::MergeMembers(std::vector<std::unique_ptr<MemberItem>> items) {
  if (items.empty()) return;
  std::unordered_set<IdView> taken;  // ids of this call, from its last record back
  std::vector<Slot> added;
  added.reserve(items.size());
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    std::unique_ptr<MemberItem>& item = *it;
    if (!taken.insert(item->idText.view()).second) continue;  // a later record of it came
    if (auto old = Find(item->idText); old != m_items.end()) {
      m_index.Erase(old->item->idText.view());
      m_items.erase(old);
    }
    item->ClearImages();
    added.push_back(Slot{m_order.KeyOf(*item), std::move(item)});
  }
  auto less = [this](const Slot& a, const Slot& b) { return m_order(a.key, b.key); };
  // Back in list order before the stable sort, so that equal keys keep the order of the list.
  std::reverse(added.begin(), added.end());
  std::stable_sort(added.begin(), added.end(), less);
  for (const Slot& slot : added) m_index[slot.item->idText.view()] = slot.key;
  const size_t listed = m_items.size();
  // Grown by doubling: a list handed over in many parts must not be copied at every part.
  if (m_items.capacity() < listed + added.size())
    m_items.reserve(std::max(listed + added.size(), 2 * m_items.capacity()));
  std::move(added.begin(), added.end(), std::back_inserter(m_items));
  std::inplace_merge(m_items.begin(), m_items.begin() + static_cast<ptrdiff_t>(listed),
                     m_items.end(), less);
  ApplyFilter();
}

void MemberList::Reserve(size_t count) { m_items.reserve(count); }

void MemberList::Reorder(CompareMembers order) {
  m_order = order;
  // A key holds its order's priority: every key is made again.
  for (Slot& slot : m_items) {
    slot.key = m_order.KeyOf(*slot.item);
    m_index[slot.item->idText.view()] = slot.key;
  }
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
    if (Matches(*m_items[i].item)) m_matches.push_back(static_cast<int>(i));
}

int MemberList::RowCount() const {
  return m_filter.IsEmpty() ? MemberCount() : static_cast<int>(m_matches.size());
}

int MemberList::CheckedCount() const {
  return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                        [](const Slot& s) { return s.item->checked == 1; }));
}

const MemberItem* MemberList::GetItemAt(int position) const {
  if (position < 0 || position >= MemberCount()) return nullptr;
  return m_items[static_cast<size_t>(position)].item.get();
}

MemberItem* MemberList::GetItemAt(int position) {
  if (position < 0 || position >= MemberCount()) return nullptr;
  return m_items[static_cast<size_t>(position)].item.get();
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
    if (m_items[static_cast<size_t>(PositionOfRow(row))].key.id == id) return row;
  return -1;
}
