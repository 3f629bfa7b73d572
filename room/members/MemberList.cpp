/*
 * Keeps a member list sorted, ticked and filtered in one of two modes. In item mode each slot owns
 * its item and m_index maps id texts to order keys. In record mode, entered through ReadRecords,
 * slots hold keys only, ticks live in m_ticked and items are built into m_shown when asked for.
 * Methods that change the list keep m_items sorted by m_order and then renew m_matches, the
 * positions that pass the filter.
 */
#include "room/members/MemberList.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "client/UserId.h"
#include "platform/base/fresh_memory.h"
#include "room/members/MemberPanelContent.h"

namespace {

CString Lower(CString text) {
  text.MakeLower();
  return text;
}

// Items a list that reads records keeps for its rows: a few screenfuls.
constexpr size_t kShownKept = 256;

// Erases the slots of `ids` in one pass over the list: a member entering or leaving alone (the
// common case) compares numbers only, a burst looks each slot up in a set of its ids.
template <typename Slots, typename Ids>
void EraseIds(Slots& slots, const Ids& ids) {
  if (ids.size() <= 8) {
    const std::vector<int64_t> few(ids.begin(), ids.end());
    std::erase_if(slots, [&few](const auto& slot) {
      return std::find(few.begin(), few.end(), slot.key.id) != few.end();
    });
    return;
  }
  std::erase_if(slots, [&ids](const auto& slot) { return ids.count(slot.key.id) != 0; });
}

}  // namespace

void MemberList::ReadRecords(Records records) {
  Clear();
  m_records = std::move(records);
}

// Drops every built row at once when there are more than 256, which ends the record-mode pointers
// GetItemAt gave out. Ticks survive, since Build reads them from m_ticked.
void MemberList::TrimShown() {
  if (m_shown.size() > kShownKept) m_shown.clear();
}

// Queue number and tick come from the list and the title from the key; the record supplies the
// rest. Without a record the id text stands alone.
void MemberList::Build(const MemberOrderKey& key, MemberItem& item) const {
  item = MemberItem{};
  if (const RoomUser* user = m_records.find(key.id))
    m_records.fill(*user, key.Title(), item);
  else
    item.idText = FormatUserId(key.id);
  item.queueNumber = key.queueNumber;
  item.checked = Ticked(key.id) ? 1 : 0;
}

bool MemberList::Ticked(int64_t id) const {
  return std::binary_search(m_ticked.begin(), m_ticked.end(), id);
}

void MemberList::Untick(int64_t id) {
  auto at = std::lower_bound(m_ticked.begin(), m_ticked.end(), id);
  if (at != m_ticked.end() && *at == id) m_ticked.erase(at);
}

// Takes the kept keys in the source's order, so the slots need no sort, and keeps the ticks of ids
// still listed. This list must be in record mode, since the new slots have no items, and must not
// be its own source, since m_items is emptied first.
void MemberList::ListKeysOf(const MemberList& source,
                            const std::function<bool(const MemberOrderKey& key)>& keep) {
  std::vector<int64_t> ticked;
  ticked.swap(m_ticked);
  // Cleared, not freed: a list that follows a big room keeps its storage from one copy to the
  // next.
  m_items.clear();
  m_shown.clear();
  m_order = source.m_order;
  // Made room for at once: a list grown by doubling would hold its old storage beside the new.
  m_items.reserve(
      static_cast<size_t>(std::count_if(source.m_items.begin(), source.m_items.end(),
                                        [&keep](const Slot& s) { return keep(s.key); })));
  for (const Slot& slot : source.m_items) {
    if (!keep(slot.key)) continue;
    m_items.push_back(Slot{slot.key, nullptr});
    if (!ticked.empty() && std::binary_search(ticked.begin(), ticked.end(), slot.key.id))
      m_ticked.push_back(slot.key.id);
  }
  // Ids were collected in list order, say 30 then 10, but the binary search in Ticked needs 10
  // then 30.
  std::sort(m_ticked.begin(), m_ticked.end());
  ApplyFilter();
}

const RoomUser* MemberList::RecordAt(int position) const {
  const MemberOrderKey* key = KeyAt(position);
  return key != nullptr ? Record(key->id) : nullptr;
}

const RoomUser* MemberList::Record(int64_t id) const {
  return ReadsRecords() ? m_records.find(id) : nullptr;
}

bool MemberList::Checked(int position) const {
  if (position < 0 || position >= MemberCount()) return false;
  const Slot& slot = m_items[static_cast<size_t>(position)];
  return slot.item != nullptr ? slot.item->checked == 1 : Ticked(slot.key.id);
}

void MemberList::SetChecked(int position, bool checked) {
  if (position < 0 || position >= MemberCount()) return;
  const Slot& slot = m_items[static_cast<size_t>(position)];
  if (slot.item != nullptr) {
    slot.item->checked = checked ? 1 : 0;
    return;
  }
  const int64_t id = slot.key.id;
  // One search tells whether the id is ticked and where it would go, so an insertion keeps the
  // order and a second tick adds no duplicate.
  auto at = std::lower_bound(m_ticked.begin(), m_ticked.end(), id);
  const bool was = at != m_ticked.end() && *at == id;
  if (checked && !was) m_ticked.insert(at, id);
  if (!checked && was) m_ticked.erase(at);
  if (auto shown = m_shown.find(id); shown != m_shown.end()) shown->second->checked = checked;
}

void MemberList::SetCheckedWhere(const std::function<bool(int position)>& ticked) {
  if (!ReadsRecords()) {
    for (int at = 0; at < MemberCount(); ++at)
      m_items[static_cast<size_t>(at)].item->checked = ticked(at) ? 1 : 0;
    return;
  }
  // Emptied before the callback runs, so in record mode the callback must not ask this list for
  // its old ticks.
  m_ticked.clear();
  for (int at = 0; at < MemberCount(); ++at)
    if (ticked(at)) m_ticked.push_back(m_items[static_cast<size_t>(at)].key.id);
  std::sort(m_ticked.begin(), m_ticked.end());
  for (auto& [id, item] : m_shown) item->checked = Ticked(id) ? 1 : 0;
}

// A row built before comes back as it is, without a fresh look at the record; Add and MergeMembers
// therefore call ForgetShown for the ids they replace.
MemberItem* MemberList::Shown(const MemberOrderKey& key) const {
  auto [it, made] = m_shown.try_emplace(key.id);
  if (made) {
    it->second = std::make_unique<MemberItem>();
    Build(key, *it->second);
  }
  return it->second.get();
}

// Record mode scans for the number and finds nothing for an id text that parses to 0. Item mode
// takes the key from m_index and searches for its place, which works only while that key equals
// the slot's key and m_items is sorted.
std::vector<MemberList::Slot>::iterator MemberList::Find(const CString& idText) {
  if (ReadsRecords()) {
    const int64_t id = ParseId64(idText);
    if (id == 0) return m_items.end();
    return std::find_if(m_items.begin(), m_items.end(),
                        [id](const Slot& slot) { return slot.key.id == id; });
  }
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
  for (int at = 0; at < MemberCount(); ++at) items.push_back(ItemCopyAt(at));
  return items;
}

MemberItem MemberList::ItemCopyAt(int position) const {
  MemberItem item;
  if (position < 0 || position >= MemberCount()) return item;
  const Slot& slot = m_items[static_cast<size_t>(position)];
  if (slot.item != nullptr)
    item = *slot.item;
  else
    Build(slot.key, item);
  return item;
}

// Replaces the member if already listed. In record mode its tick stays in m_ticked; in item mode
// the argument's tick counts, and the argument must not be an item of this list, because the old
// one is freed before the key is read.
void MemberList::Add(const MemberItem& item) {
  if (auto old = Find(item.idText); old != m_items.end()) {
    if (!ReadsRecords()) m_index.Erase(old->item->idText.view());
    m_items.erase(old);
  }
  const MemberOrderKey key = m_order.KeyOf(item);
  auto at = std::upper_bound(
      m_items.begin(), m_items.end(), key,
      [this](const MemberOrderKey& k, const Slot& slot) { return m_order(k, slot.key); });
  if (ReadsRecords()) {
    ForgetShown(key.id);
    m_items.insert(at, Slot{key, nullptr});
  } else {
    // The copy lives on the heap and keeps its address when slots move, so the view of its text in
    // m_index stays good.
    auto copy = std::make_unique<MemberItem>(item);
    copy->ClearImages();
    // Erased first: an entry left in place would keep its key, a view of another item's text.
    m_index.Erase(copy->idText.view());
    m_index[copy->idText.view()] = key;
    m_items.insert(at, Slot{key, std::move(copy)});
  }
  ApplyFilter();
}

void MemberList::Remove(const CString& idText) {
  auto old = Find(idText);
  if (old == m_items.end()) return;
  if (ReadsRecords()) {
    ForgetShown(old->key.id);
    // Unlike a replacement in Add, leaving also drops the tick, so a member who comes back starts
    // unticked.
    Untick(old->key.id);
  } else {
    m_index.Erase(old->item->idText.view());
  }
  m_items.erase(old);
  ApplyFilter();
}

void MemberList::RemoveMembers(const std::vector<CString>& idTexts) {
  if (idTexts.empty() || m_items.empty()) return;
  const size_t listed = m_items.size();
  if (ReadsRecords()) {
    std::unordered_set<int64_t> gone;
    for (const CString& id : idTexts)
      if (const int64_t number = ParseId64(id); number != 0) gone.insert(number);
    EraseIds(m_items, gone);
    for (int64_t id : gone) ForgetShown(id);
    if (!m_ticked.empty())
      std::erase_if(m_ticked, [&gone](int64_t id) { return gone.count(id) != 0; });
  } else {
    std::unordered_set<IdView> gone;
    for (const CString& id : idTexts) gone.insert(id.view());
    // Index entries go while their texts still exist; the emptied slots are then closed up in one
    // pass instead of one erase for each member.
    for (Slot& slot : m_items)
      if (gone.count(slot.item->idText.view()) != 0) {
        m_index.Erase(slot.item->idText.view());
        slot.item.reset();
      }
    std::erase_if(m_items, [](const Slot& slot) { return slot.item == nullptr; });
  }
  // With nothing removed the positions stand, and m_matches is still right.
  if (m_items.size() != listed) ApplyFilter();
}

void MemberList::Clear() {
  // The index goes first, as its keys view texts owned by m_items. Filter text, order and records
  // stay for the next fill.
  m_index.clear();
  m_items.clear();
  m_matches.clear();
  m_shown.clear();
  m_ticked.clear();
}

void MemberList::ClearInto(platform::ReleaseQueue& leftovers) {
  leftovers.Take(m_index.TakeShards());  // its keys are views of the items' texts
  leftovers.Take(std::move(m_items));
  m_matches.clear();
  m_shown.clear();
  m_ticked.clear();
}

void MemberList::AddMembers(std::vector<MemberItem> items, const CString& ownId) {
  std::vector<std::unique_ptr<MemberItem>> owned;
  owned.reserve(items.size());
  for (MemberItem& item : items) owned.push_back(std::make_unique<MemberItem>(std::move(item)));
  AddMembers(std::move(owned), ownId);
}

// Replaces the whole list, leaving out ownId. Item mode carries ticks over by id text; record mode
// starts without ticks and keeps only the keys of the incoming items.
void MemberList::AddMembers(std::vector<std::unique_ptr<MemberItem>> items, const CString& ownId) {
  if (ReadsRecords()) {
    Clear();
    m_items.reserve(items.size());
    // Compares numbers, so malformed ids, which parse to 0, count as one member here; item mode
    // compares the texts.
    std::unordered_set<int64_t> taken;
    for (const std::unique_ptr<MemberItem>& item : items) {
      if (!ownId.IsEmpty() && item->idText == ownId) continue;
      const MemberOrderKey key = m_order.KeyOf(*item);
      if (!taken.insert(key.id).second) continue;  // the first record of an id wins
      m_items.push_back(Slot{key, nullptr});
    }
    Sort();
    ApplyFilter();
    return;
  }
  // The texts are copied, since Clear frees the items they belong to. The earlier state overrides
  // the incoming one: 1 before and 0 now gives 1.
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

// Adds or replaces members without emptying the list; the last record of an id wins, unlike in
// AddMembers. Only the new slots are sorted, then merged into the sorted list.
void MemberList::MergeMembers(std::vector<std::unique_ptr<MemberItem>> items) {
  if (items.empty()) return;
  std::vector<Slot> added;
  added.reserve(items.size());
  if (ReadsRecords()) {
    std::unordered_set<int64_t> taken;  // ids of this call, from its last record back
    // For records A1, B, A2 the backward walk keeps A2 and B and drops A1; the reverse further
    // down makes that B, A2.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      const MemberOrderKey key = m_order.KeyOf(**it);
      if (taken.insert(key.id).second) added.push_back(Slot{key, nullptr});
    }
    items.clear();
    // Members listed before leave their old places in one pass over the keys.
    if (!m_items.empty()) EraseIds(m_items, taken);
    for (int64_t id : taken) ForgetShown(id);
  } else {
    std::unordered_set<IdView> taken;  // ids of this call, from its last record back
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
  }
  auto less = [this](const Slot& a, const Slot& b) { return m_order(a.key, b.key); };
  // Back in list order before the stable sort, so that equal keys keep the order of the list.
  std::reverse(added.begin(), added.end());
  std::stable_sort(added.begin(), added.end(), less);
  if (!ReadsRecords())
    for (const Slot& slot : added) m_index[slot.item->idText.view()] = slot.key;
  // Taken after the replaced slots are gone, because it marks where the old sorted part ends and
  // the new one starts for the merge.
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

// Sorting waits until all keys are remade, because keys of two orders cannot be compared. Index
// entries are renewed along with the slots, since Find searches by the indexed key.
void MemberList::Reorder(CompareMembers order) {
  m_order = order;
  // A key holds its order's priority: every key is made again.
  for (Slot& slot : m_items) {
    if (slot.item == nullptr) {
      slot.key = m_order.Rekey(slot.key);
      continue;
    }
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

bool MemberList::Matches(const MemberOrderKey& key) const {
  // What the row shows (the nickname without control characters, cut as the item's), read from
  // the record rather than made into an item.
  const RoomUser* user = m_records.find(key.id);
  if (user != nullptr && Lower(StripControlCharacters(user->nick).Left(63)).Find(m_filter) >= 0)
    return true;
  // An id without a record is matched by its formatted number alone, the same text Build gives the
  // row.
  return Lower(user != nullptr ? user->idText.Left(31) : FormatUserId(key.id)).Find(m_filter) >= 0;
}

// Must run after every change of positions. With matches at positions 1 and 4, m_matches is {1,
// 4}, so row 1 is position 4. Under an empty filter it stays empty and rows equal positions.
void MemberList::ApplyFilter() {
  m_matches.clear();
  if (m_filter.IsEmpty()) return;
  for (size_t i = 0; i < m_items.size(); ++i) {
    const Slot& slot = m_items[i];
    if (slot.item != nullptr ? Matches(*slot.item) : Matches(slot.key))
      m_matches.push_back(static_cast<int>(i));
  }
}

int MemberList::RowCount() const {
  return m_filter.IsEmpty() ? MemberCount() : static_cast<int>(m_matches.size());
}

int MemberList::CheckedCount() const {
  if (ReadsRecords()) return static_cast<int>(m_ticked.size());
  return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                        [](const Slot& s) { return s.item->checked == 1; }));
}

// Takes a position, not a row. In record mode the item is built on first use, and the pointer
// lasts only until the row is dropped.
const MemberItem* MemberList::GetItemAt(int position) const {
  if (position < 0 || position >= MemberCount()) return nullptr;
  const Slot& slot = m_items[static_cast<size_t>(position)];
  return slot.item != nullptr ? slot.item.get() : Shown(slot.key);
}

// Writes through this pointer do not move the member, whose place follows the slot's key. In
// record mode they are lost when the row is dropped, and a tick must go through SetChecked to
// reach m_ticked.
MemberItem* MemberList::GetItemAt(int position) {
  if (position < 0 || position >= MemberCount()) return nullptr;
  const Slot& slot = m_items[static_cast<size_t>(position)];
  return slot.item != nullptr ? slot.item.get() : Shown(slot.key);
}

const MemberOrderKey* MemberList::KeyAt(int position) const {
  if (position < 0 || position >= MemberCount()) return nullptr;
  return &m_items[static_cast<size_t>(position)].key;
}

int MemberList::PositionOfRow(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  return m_filter.IsEmpty() ? row : m_matches[static_cast<size_t>(row)];
}

// Gives a position even for a member the filter hides, so the result must not be used as a row.
int MemberList::PositionOf(const CString& idText) const {
  auto it = const_cast<MemberList*>(this)->Find(idText);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// Looks through the visible rows only, so -1 stands for a hidden member as well as one not listed.
int MemberList::RowOfId(int64_t id) const {
  for (int row = 0; row < RowCount(); ++row)
    if (m_items[static_cast<size_t>(PositionOfRow(row))].key.id == id) return row;
  return -1;
}
