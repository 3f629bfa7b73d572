// MemberPanelContent: what the member panel lists: the managers, the mike order and the
// members, kept up to date from the room's user records (WM_MEMBER_UPDATE operations), and the
// badge and head picture tables that turn a RoomUser into a MemberItem.
//
// Inside a room the lists read the room's own records (ReadRecords): they keep one order key a
// member, and items are made for the rows drawn. Without one (a panel on its own) they keep the
// items made of the records they are given.
// UI thread only. The tables are never rewritten by a lookup.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "client/RoomUser.h"
#include "platform/base/release_queue.h"
#include "room/members/MemberList.h"
#include "room/members/MemberUpdate.h"

// One entry of the badge table ("head.xml").
struct HeadItem {
  int index = 0;
  int type = 0;  // 0..23 level badges; -1 idle, -2..-6 mike states, -7 major, -8 madam
  SharedText tip;
  SharedText picture;
  SharedText animation;
};

class MemberPanelContent {
 public:
  MemberPanelContent();

  // From now on the three lists read their members' records through `find` (the room's list:
  // null for an id it does not hold); they are emptied. A null `find`: they keep items again.
  void ReadRecords(std::function<const RoomUser*(int64_t id)> find);

  // The display record of a user (texts cut to 31, 63 and 63 characters; control characters
  // removed from the nickname and extra text).
  MemberItem FillMemberItem(const RoomUser& user) const;
  // A copy of the first badge of `type`, with the kind's file names applied to VIP badges when
  // the site lists several identities; none when the table has no such badge.
  std::optional<HeadItem> FindBadge(int type, int kind) const;

  // Reads the badge table ("Heads/Head": index, level, tip, pic, gif); pictures lie in
  // <skinFolder>\head\. A missing or unreadable file leaves the table empty. False then.
  bool LoadBadges(const CString& file, const CString& skinFolder);
  // Reads the head pictures ("ImageHeaders/ImageHeader" groups by "type", each child an
  // "index" and a "pic"); pictures are <skinFolder>\imageHeader\<pic>-1.bmp. The first group
  // of a type wins. False when the file cannot be read (the map stays empty).
  bool LoadHeads(const CString& file, const CString& skinFolder);

  // The operations of WM_MEMBER_UPDATE.
  void Reload(const std::vector<RoomUser>& users);
  // The same in parts: BeginReload empties the pages, each ReloadPart adds the `count` records
  // of `users` from `first`, those that follow (a later record of an id replaces an earlier
  // one, as in Reload); the pages stay
  // sorted after every part. `expected` records will follow: room is made for them at once, so
  // that no part pays for growing a list that already holds most of the room. The items the
  // pages held go to `leftovers` when given, to be freed there a part at a time.
  void BeginReload(size_t expected, platform::ReleaseQueue* leftovers = nullptr);
  void ReloadPart(const RoomUserList& users, size_t first, size_t count);
  void Add(const RoomUser& user);
  void Change(const RoomUser& user);
  void Remove(const RoomUser& user);
  void Queue(const std::vector<RoomUser*>& queue);
  // A batch's changes in order (at most one per member): the members entering together are
  // merged into the pages at once, those leaving together taken out at once.
  void ApplyBatch(const MemberChange* changes, size_t count);

  // Where the lists read their members' records (empty when they keep items): lists of the
  // room's dialogs that follow the panel's (MemberList::ListKeysOf) read through it too.
  const MemberList::Records& Records() const { return m_records; }

  // Members page items of a picker group (0 all, 1 VIP and up, 2 star hosts and up, 3 tycoons
  // and up; others none), in member order.
  std::vector<MemberItem> Group(int group) const;
  // Whether the member of `key` is in the picker group.
  static bool InGroup(const MemberOrderKey& key, int group);
  // Whether the members page lists anyone of the group.
  bool AnyInGroup(int group) const;

  MemberList managers;
  MemberList micOrder;
  MemberList members;
  std::vector<HeadItem> badges;  // in file order
  // group type -> index -> picture (the first group of a type wins)
  std::map<int, std::map<int, SharedText>> headGroups;

 private:
  // REQUIRES: a newly made item (fields without a value for the user are left as they are).
  void FillNewItem(const RoomUser& user, int title, MemberItem& item) const;
  // The item a list is given for a record: whole for lists that keep items, and only the fields
  // that choose its pages and its place for lists that read records.
  std::unique_ptr<MemberItem> NewItem(const RoomUser& user, int title) const;
  // The first badge of `type` in the table; null when there is none.
  const HeadItem* FirstBadge(int type) const;
  // VIP badges whose file names follow the user's kind (the site lists several identities).
  static bool NamedByKind(int type);
  void AddToPages(const MemberItem& item);

  MemberList::Records m_records;
};

// Removes control characters (line breaks, tabs, ...) so a name cannot forge extra lines.
CString StripControlCharacters(const CString& text);
