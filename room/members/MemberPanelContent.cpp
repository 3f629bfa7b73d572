/*
 * Turns room user records into member items and files them on up to three sorted lists: everyone,
 * those with a manager role above 0, and those with a mike state above 1. LoadBadges and LoadHeads
 * fill the picture tables that FillNewItem looks up, so an item made before a load has no pictures
 * from it. Reload, ReloadPart and ApplyBatch collect items per page and hand them over together,
 * while Add, Change and Queue file one member at a time. BeginReload empties and reorders the
 * pages, so it comes before the first ReloadPart.
 */
#include "room/members/MemberPanelContent.h"

#include <algorithm>
#include <memory>

#include "client/UserId.h"
#include "client/UserLevel.h"
#include "shell/CTextConfig.h"
#include "shell/CXmlParse.h"

namespace {

CString Cut(const CString& text, int limit) {
  return text.GetLength() > limit ? text.Left(limit) : text;
}

// The picture of a mike state (badge types, looked up with kind 0); 0 for none.
int MicBadgeType(int micState, int idleBadge) {
  switch (micState) {
    case 2:
      return -2;
    case 3:
      return -5;
    case 4:
      return -6;
    case 5:
      return -4;
    case 6:
      return -3;
    case 0:
    case 1:
      return idleBadge == 1 ? -1 : 0;
    default:
      return 0;
  }
}

// Replaces the file name after the last backslash (or slash).
CString WithFileName(const CString& path, const char16_t* name) {
  int cut = path.ReverseFind(u'\\');
  const int slash = path.ReverseFind(u'/');
  if (slash > cut) cut = slash;
  // With no separator, cut is -1 and the result is the bare name. For "a\head\x.bmp" cut is 6, and
  // Left(7) keeps the folder with its backslash.
  return path.Left(cut + 1) + CString(name);
}

}  // namespace

namespace {

bool IsControlCharacter(char16_t ch) {
  // U+2028 and U+2029 lie outside the control ranges but are line and paragraph separators, so
  // they could break a name over two lines as well.
  return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0) || ch == 0x2028 || ch == 0x2029;
}

// The first `limit` characters of the text without its control characters.
CString StrippedAndCut(const CString& text, int limit) {
  std::u16string result;
  result.reserve(static_cast<size_t>(std::min(text.GetLength(), limit)));
  for (char16_t ch : text.view()) {
    // The limit counts the characters kept, not those read: with a limit of 3, "a", tab, "bcd"
    // gives "abc". Cutting first and stripping afterwards would give only "ab".
    if (static_cast<int>(result.size()) == limit) break;
    if (!IsControlCharacter(ch)) result += ch;
  }
  return CString(std::move(result));
}

}  // namespace

CString StripControlCharacters(const CString& text) {
  return StrippedAndCut(text, text.GetLength());
}

// The priority table is read when the lists are loaded (Reload), not at construction, which
// may come before the site's texts are loaded.
MemberPanelContent::MemberPanelContent() = default;

namespace {

CString Attribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name, int limit) {
  // One more than the limit leaves room for the terminator, and the zero fill makes the result an
  // empty text if the call writes nothing.
  std::u16string buffer(static_cast<size_t>(limit) + 1, u'\0');
  buffer[0] = 0;
  xml.GetAttribute(node, name, buffer.data(), limit + 1);
  return CString(buffer.c_str());
}

// A picture name from the file stays inside the head folder.
bool SafeFileName(const CString& name) {
  // Two dots are refused anywhere, so "a..b.bmp" is dropped too. A refused badge picture leaves
  // just that field unset, while a refused head picture skips its whole entry.
  return !name.IsEmpty() && name.Find(u'/') < 0 && name.Find(u'\\') < 0 && name.Find(u"..") < 0;
}

}  // namespace

bool MemberPanelContent::LoadBadges(const CString& file, const CString& skinFolder) {
  badges.clear();
  CXmlParse xml(file, CXmlParse::kLoadFile);
  if (!xml.Load()) return false;
  for (XmlNodePtr node = xml.SelectSingleNode(u"Heads/Head"); node != nullptr;
       node = xml.NextSibling(node)) {
    // The small buffer only asks whether the attribute is there; its text is read again below with
    // more room.
    WCHAR probe[2] = {0, 0};
    if (!xml.GetAttribute(node, u"index", probe, 2)) continue;  // a comment, not an entry
    const CString index = Attribute(xml, node, u"index", 15);
    HeadItem item;
    item.index = static_cast<int>(ParseUserId(index));
    const int level = static_cast<int>(ParseUserId(Attribute(xml, node, u"level", 15)));
    // Positive levels become a badge index, while zero and negative values are kept as the type.
    // That lets the table hold the entries looked up as -1 to -6 for the mike and -7 or -8 for a
    // title.
    item.type = level > 0 ? UserLevel::IndexOf(level) : level;
    item.tip = Attribute(xml, node, u"tip", 63);
    const CString folder = skinFolder + CString(u"\\head\\");
    const CString pic = Attribute(xml, node, u"pic", 259);
    const CString gif = Attribute(xml, node, u"gif", 259);
    if (SafeFileName(pic)) item.picture = Cut(folder + pic, 259);
    if (SafeFileName(gif)) item.animation = Cut(folder + gif, 259);
    badges.push_back(std::move(item));
  }
  return true;
}

bool MemberPanelContent::LoadHeads(const CString& file, const CString& skinFolder) {
  headGroups.clear();
  CXmlParse xml(file, CXmlParse::kLoadFile);
  if (!xml.Load()) return false;
  const CString folder = skinFolder + CString(u"\\imageHeader\\");
  for (XmlNodePtr node = xml.SelectSingleNode(u"ImageHeaders/ImageHeader"); node != nullptr;
       node = xml.NextSibling(node)) {
    WCHAR probe[2] = {0, 0};
    if (!xml.GetAttribute(node, u"type", probe, 2)) continue;  // a comment, not a group
    const int type = static_cast<int>(ParseUserId(Attribute(xml, node, u"type", 15)));
    if (headGroups.count(type)) continue;
    // This creates the group even if none of its children yields a picture, so an empty first
    // group still blocks later groups of the same type.
    std::map<int, SharedText>& group = headGroups[type];
    for (XmlNodePtr child = xml.FirstChild(node); child != nullptr;
         child = xml.NextSibling(child)) {
      const CString pic = Attribute(xml, child, u"pic", 259);
      if (!SafeFileName(pic)) continue;
      const int index = static_cast<int>(ParseUserId(Attribute(xml, child, u"index", 15)));
      // emplace keeps the first picture of a repeated index. The file gives the name without its
      // ending: pic "a" becomes "a-1.bmp" under the imageHeader folder.
      group.emplace(index, Cut(folder + pic + CString(u"-1.bmp"), 259));
    }
  }
  return true;
}

// The result points into badges, so it is valid only until that table changes; callers take what
// they need at once.
const HeadItem* MemberPanelContent::FirstBadge(int type) const {
  for (const HeadItem& entry : badges)
    if (entry.type == type) return &entry;
  return nullptr;
}

bool MemberPanelContent::NamedByKind(int type) {
  return (type == 2 || type == 4) && !GetConfigText(u"IDS_CONFIG_MULTISEX").IsEmpty();
}

std::optional<HeadItem> MemberPanelContent::FindBadge(int type, int kind) const {
  const HeadItem* entry = FirstBadge(type);
  if (entry == nullptr) return std::nullopt;
  HeadItem copy = *entry;
  if (NamedByKind(type)) {
    const char16_t* stem = kind == 3   ? u"vituser"
                           : kind == 5 ? u"vihuser"
                           : kind == 6 ? u"vizuser"
                           : kind == 7 ? u"viguser"
                                       : u"vipuser";
    // Type 4 with kind 3 gives "longvituser", type 2 with an unlisted kind gives "vipuser". Only
    // the file names change, in the copy; the folder and the tip stay those of the table entry.
    const CString base = CString(type == 4 ? u"long" : u"") + CString(stem);
    copy.picture = WithFileName(copy.picture, (base + CString(u".bmp")).GetString());
    copy.animation = WithFileName(copy.animation, (base + CString(u".gif")).GetString());
  }
  return copy;
}

void MemberPanelContent::ReadRecords(std::function<const RoomUser*(int64_t id)> find) {
  MemberList::Records records;
  records.find = std::move(find);
  if (records.find)
    records.fill = [this](const RoomUser& user, int title, MemberItem& item) {
      // The function holds this object's address, so the object must stay where it is and outlive
      // each list that reads through these records, including dialog lists that got them from
      // Records().
      FillNewItem(user, title, item);
    };
  m_records = records;
  for (MemberList* page : {&managers, &micOrder, &members}) page->ReadRecords(records);
}

MemberItem MemberPanelContent::FillMemberItem(const RoomUser& user) const {
  MemberItem item;
  FillNewItem(user, user.titleMark, item);
  return item;
}

std::unique_ptr<MemberItem> MemberPanelContent::NewItem(const RoomUser& user, int title) const {
  auto item = std::make_unique<MemberItem>();
  // ReadRecords switches the three lists together, so asking one of them answers for all.
  if (!members.ReadsRecords()) {
    FillNewItem(user, title, *item);
    return item;
  }
  item->idText = Cut(user.idText, 31);
  // The fields set here must be derived exactly as in FillNewItem; otherwise a member would be
  // filed by one value and drawn with another.
  item->badgeLevel = (user.rank == 11 || user.rank == 15) ? user.level : user.rank;
  item->managerRole = user.adminRole;
  item->micState = user.micState;
  item->title = title;
  return item;
}

void MemberPanelContent::FillNewItem(const RoomUser& user, int title, MemberItem& item) const {
  item.idText = Cut(user.idText, 31);
  item.nick = StrippedAndCut(user.nick, 63);
  item.extraText = StrippedAndCut(user.remark, 63);
  // Ranks 11 and 15 take the user's level instead: rank 11 with level 4 files under 4, while rank
  // 7 stays 7 whatever the level.
  item.badgeLevel = (user.rank == 11 || user.rank == 15) ? user.level : user.rank;
  item.level = user.level;
  item.spare1 = user.reserved1;
  item.roleValue = user.levelValue;
  item.certified = user.levelOdd;
  item.managerRole = user.adminRole;
  item.micState = user.micState;
  item.idleBadge = user.entryFlag;
  item.kind = user.kind;
  item.title = title;
  item.seal = user.seal;

  const int head = user.headIndex > 1 ? user.headIndex : 1;
  // The map runs by ascending type, so when groups 1 and 2 both have the index, the picture of
  // group 1 is taken.
  for (const auto& [type, group] : headGroups) {
    auto found = group.find(head);
    if (found != group.end()) {
      item.headPicture = found->second;
      break;
    }
  }
  // Items share the table's names; only names that depend on the kind are made for the item.
  auto takeBadge = [&](int type, int kind) {
    const HeadItem* badge = FirstBadge(type);
    if (badge == nullptr) return;
    std::optional<HeadItem> named;
    // named is declared outside the condition so that badge can point into it until the texts are
    // copied. The dereference holds because FirstBadge has just found this type.
    if (NamedByKind(type)) badge = &named.emplace(*FindBadge(type, kind));
    item.badgePicture = badge->picture;
    item.badgeTip = badge->tip;
    item.badgeAnimation = badge->animation;
  };
  if (user.level >= 0 && user.level <= 23) {
    takeBadge(item.badgeLevel, user.kind);
    // The title badge comes after the level badge and overwrites its picture, tip and animation.
    // If the table has no entry for the title, the level badge stays.
    if (item.title == 2) takeBadge(-7, 0);
    if (item.title == 4) takeBadge(-8, 0);
  }
  if (const int mic = MicBadgeType(item.micState, item.idleBadge); mic != 0) {
    if (const HeadItem* badge = FirstBadge(mic)) {
      item.micPicture = badge->picture;
      item.micTip = badge->tip;
    }
  }
}

void MemberPanelContent::AddToPages(const MemberItem& item) {
  members.Add(item);
  if (item.managerRole > 0) managers.Add(item);
  if (item.micState > 1) micOrder.Add(item);
}

void MemberPanelContent::Reload(const std::vector<RoomUser>& users) {
  // Read the priority table again: a reload is where a changed site text takes effect.
  const CompareMembers order = CompareMembers::FromConfig();
  std::vector<std::unique_ptr<MemberItem>> all, managing, onMic;
  all.reserve(users.size());
  // One pass from the last record to the first: the lists keep the first record of an id, and a
  // later record of the same id replaces an earlier one, as one Add after another would. Each
  // item is made once, where the list keeps it; only the few managers and mike users are
  // copied for their pages.
  for (auto user = users.rbegin(); user != users.rend(); ++user) {
    std::unique_ptr<MemberItem> item = NewItem(*user, user->titleMark);
    if (item->managerRole > 0) managing.push_back(std::make_unique<MemberItem>(*item));
    if (item->micState > 1) onMic.push_back(std::make_unique<MemberItem>(*item));
    all.push_back(std::move(item));
  }
  for (MemberList* page : {&managers, &micOrder, &members}) {
    page->Clear();
    // The pages are empty here, so changing the order sorts nothing; the items added below are
    // then sorted once, under the new order.
    page->Reorder(order);
  }
  members.AddMembers(std::move(all), CString());
  managers.AddMembers(std::move(managing), CString());
  micOrder.AddMembers(std::move(onMic), CString());
}

void MemberPanelContent::BeginReload(size_t expected, platform::ReleaseQueue* leftovers) {
  const CompareMembers order = CompareMembers::FromConfig();
  for (MemberList* page : {&managers, &micOrder, &members}) {
    if (leftovers != nullptr)
      page->ClearInto(*leftovers);
    else
      page->Clear();
    page->Reorder(order);
  }
  // Only this page gets room for the whole count, since the other two take just the few managers
  // and mike users.
  members.Reserve(expected);
}

void MemberPanelContent::ReloadPart(const RoomUserList& users, size_t first, size_t count) {
  std::vector<std::unique_ptr<MemberItem>> all, managing, onMic;
  all.reserve(count);
  // The pass runs forward, unlike Reload's, because MergeMembers lets the later record of an id
  // win. The second bound ends a part early: first 900 and count 200 in a list of 1000 adds 100.
  for (size_t i = first; i < first + count && i < users.size(); ++i) {
    std::unique_ptr<MemberItem> item = NewItem(users[i], users[i].titleMark);
    if (item->managerRole > 0) managing.push_back(std::make_unique<MemberItem>(*item));
    if (item->micState > 1) onMic.push_back(std::make_unique<MemberItem>(*item));
    all.push_back(std::move(item));
  }
  members.MergeMembers(std::move(all));
  managers.MergeMembers(std::move(managing));
  micOrder.MergeMembers(std::move(onMic));
}

void MemberPanelContent::Add(const RoomUser& user) { AddToPages(FillMemberItem(user)); }

void MemberPanelContent::Change(const RoomUser& user) {
  const MemberItem item = FillMemberItem(user);
  // These two pages list a member only under a condition, so without the removal someone whose
  // role fell from 1 to 0 would stay among the managers. The members page needs none, as its Add
  // replaces the row.
  managers.Remove(item.idText);
  micOrder.Remove(item.idText);
  AddToPages(item);
}

void MemberPanelContent::Remove(const RoomUser& user) {
  const CString id = Cut(user.idText, 31);
  managers.Remove(id);
  micOrder.Remove(id);
  members.Remove(id);
}

void MemberPanelContent::ApplyBatch(const MemberChange* changes, size_t count) {
  std::vector<std::unique_ptr<MemberItem>> all, managing, onMic;
  std::vector<CString> gone;
  const auto add_entered = [&] {
    // Each entering member is put in all, so when it is empty the other two are empty as well.
    if (all.empty()) return;
    members.MergeMembers(std::move(all));
    managers.MergeMembers(std::move(managing));
    micOrder.MergeMembers(std::move(onMic));
    all.clear();
    managing.clear();
    onMic.clear();
  };
  const auto remove_gone = [&] {
    if (gone.empty()) return;
    for (MemberList* page : {&managers, &micOrder, &members}) page->RemoveMembers(gone);
    gone.clear();
  };
  for (size_t i = 0; i < count; ++i) {
    const MemberChange& change = changes[i];
    if (change.user == nullptr) continue;
    if (change.op == MEMBER_OP_REMOVE) {
      // Each kind of change first flushes the other, so at most one of the two collections is
      // waiting and the batch keeps its order. Add A, add B, remove C, add D runs as a merge of A
      // and B, the removal of C, then a merge of D.
      add_entered();
      gone.push_back(Cut(change.user->idText, 31));
      continue;
    }
    if (change.op == MEMBER_OP_ADD) {
      remove_gone();
      std::unique_ptr<MemberItem> item = NewItem(*change.user, change.titleMark);
      if (item->managerRole > 0) managing.push_back(std::make_unique<MemberItem>(*item));
      if (item->micState > 1) onMic.push_back(std::make_unique<MemberItem>(*item));
      all.push_back(std::move(item));
      continue;
    }
    add_entered();
    remove_gone();
    if (change.op != MEMBER_OP_CHANGE) continue;
    // The change carries its own title, which is set on a copy so that the caller's record is left
    // alone.
    RoomUser user = *change.user;
    user.titleMark = change.titleMark;
    Change(user);
  }
  add_entered();
  remove_gone();
}

void MemberPanelContent::Queue(const std::vector<RoomUser*>& queue) {
  int number = 1;
  for (const RoomUser* user : queue) {
    if (user == nullptr) continue;
    MemberItem item = FillMemberItem(*user);
    // The members page must get the item before a queue number is set: that number is compared
    // first, so a numbered item would move among the members.
    members.Add(item);
    if (item.managerRole > 0) managers.Add(item);
    micOrder.Remove(item.idText);
    if (item.micState == 6) {
      // Only users in state 6 use up a number, so states 6, 3, 6 give 1 and 2 without a gap.
      // Removing the old row first also takes the user in state 3 off this page.
      item.queueNumber = number++;
      micOrder.Add(item);
    }
  }
}

namespace {

// The lowest badge level of each picker group.
constexpr int kLowest[] = {0, 2, 5, 12};

}  // namespace

bool MemberPanelContent::InGroup(const MemberOrderKey& key, int group) {
  // Groups overlap, each taking its lowest level and everything above: level 7 is in groups 0, 1
  // and 2 but not 3. The range test comes first because group indexes the table.
  return group >= 0 && group <= 3 && key.badgeLevel >= kLowest[group];
}

bool MemberPanelContent::AnyInGroup(int group) const {
  for (int at = 0; at < members.MemberCount(); ++at)
    if (InGroup(*members.KeyAt(at), group)) return true;
  return false;
}

std::vector<MemberItem> MemberPanelContent::Group(int group) const {
  if (group < 0 || group > 3) return {};
  std::vector<MemberItem> result;
  // Keys are tested before anything is built, so only matching members cost an item, and
  // ItemCopyAt keeps none of them in the list's store of shown rows.
  for (int at = 0; at < members.MemberCount(); ++at)
    if (members.KeyAt(at)->badgeLevel >= kLowest[group]) result.push_back(members.ItemCopyAt(at));
  return result;
}
