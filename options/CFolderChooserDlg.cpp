/*
 * Shows a folder tree that reads the disk step by step, and answers ChooseFolder. Each tree item
 * stores an index into m_nodes, where the native path and a loaded flag are kept; nodes are only
 * appended, so an index stays valid as long as the dialog. OnInitDialog reads two levels,
 * OnItemExpanding reads one more below the branch being opened, and OnOK turns the selected item's
 * index back into a path. A function installed through SetFolderChooser takes the place of the
 * whole dialog.
 */
#include "options/CFolderChooserDlg.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "options/FolderChooser.h"
#include "platform/base/codepage.h"
#include "shell/CFontCreator.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 380;
// Counts accepted folders, not directory entries. Reading stops at the limit before the names are
// sorted, so which ones are kept depends on the order the directory returns them.
constexpr size_t kMaxFoldersPerFolder = 500;

void RegisterChooserTemplate() {
  static const bool done = [] {
    DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The template carries no size; OnInitDialog sets it.
    tmpl.cx = 0;
    tmpl.cy = 0;
    RegisterDialogTemplate(CFolderChooserDlg::kTemplateId, tmpl);
    return true;
  }();
  (void)done;
}

// A folder that cannot be opened gives an empty list, so it looks like one without subfolders.
std::vector<std::string> SubFolders(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Besides hidden folders this drops "." and "..", which would otherwise make the tree repeat
    // itself without end.
    if (name.empty() || name[0] == '.') continue;
    struct stat st;
    // stat follows symbolic links, so a link to a folder is listed too. A link back to a parent
    // does no harm to loading, since levels are read only as branches open.
    if (stat((path + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    names.push_back(name);
    if (names.size() >= kMaxFoldersPerFolder) break;
  }
  closedir(dir);
  // Plain byte order: "Zoo" comes before "apple".
  std::sort(names.begin(), names.end());
  return names;
}

FolderChooser& ChooserHook() {
  static FolderChooser hook;
  return hook;
}

}  // namespace

bool ChooseFolder(CWnd* owner, const CString& title, CString& folder) {
  if (ChooserHook()) return ChooserHook()(owner, title, folder);
  CFolderChooserDlg dialog(owner, title);
  // On cancel, or on OK with nothing selected, the caller's folder is left unchanged.
  if (dialog.DoModal() != IDOK || dialog.chosen().empty()) return false;
  folder = CString(platform::Utf8ToUtf16(dialog.chosen()).c_str());
  return true;
}

void SetFolderChooser(FolderChooser chooser) { ChooserHook() = std::move(chooser); }

BEGIN_MESSAGE_MAP(CFolderChooserDlg, CDialog)
ON_NOTIFY(TVN_ITEMEXPANDING, CFolderChooserDlg::kTreeId, OnItemExpanding)
END_MESSAGE_MAP()

CFolderChooserDlg::CFolderChooserDlg(CWnd* owner, const CString& title)
    : CDialog(kTemplateId, owner), m_strTitle(title) {
  RegisterChooserTemplate();
}

CFolderChooserDlg::~CFolderChooserDlg() = default;

BOOL CFolderChooserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  CRect client;
  GetClientRect(&client);
  m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                    TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                CRect(8, 8, client.right - 8, client.bottom - 44), this, kTreeId);
  m_btnOk.Create(
      u"确定", WS_CHILD | WS_VISIBLE,
      CRect(client.right - 168, client.bottom - 34, client.right - 92, client.bottom - 10), this,
      IDOK);
  m_btnCancel.Create(
      u"取消", WS_CHILD | WS_VISIBLE,
      CRect(client.right - 84, client.bottom - 34, client.right - 8, client.bottom - 10), this,
      IDCANCEL);
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  for (CWnd* wnd : {static_cast<CWnd*>(&m_tree), static_cast<CWnd*>(&m_btnOk),
                    static_cast<CWnd*>(&m_btnCancel)})
    wnd->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  const char* home = std::getenv("HOME");
  // Only an absolute HOME is used; if it is unset or relative, the tree starts at "/".
  const std::string root = home != nullptr && home[0] == '/' ? home : "/";
  const HTREEITEM top = AddNode(root, CString(platform::Utf8ToUtf16(root).c_str()), TVI_ROOT);
  // The root's children are loaded first and then their children, because an item needs children
  // of its own before the tree can show an expand button for it.
  LoadChildren(top);
  for (HTREEITEM child = m_tree.GetChildItem(top); child != nullptr;
       child = m_tree.GetNextSiblingItem(child))
    LoadChildren(child);
  m_tree.Expand(top, TVE_EXPAND);
  m_tree.SelectItem(top);
  return TRUE;
}

HTREEITEM CFolderChooserDlg::AddNode(const std::string& path, const CString& name,
                                     HTREEITEM parent) {
  const HTREEITEM item = m_tree.InsertItem(name.GetString(), parent);
  if (item == nullptr) return nullptr;
  // The size before the push is the index the new node will get: the root becomes 0. A failed
  // insert returns earlier and adds no node, so indexes and items stay matched.
  m_tree.SetItemData(item, m_nodes.size());
  m_nodes.push_back(Node{path, false});
  return item;
}

void CFolderChooserDlg::LoadChildren(HTREEITEM item) {
  if (item == nullptr) return;
  const size_t index = m_tree.GetItemData(item);
  if (index >= m_nodes.size() || m_nodes[index].loaded) return;
  // Set before reading, so an empty or unreadable folder is not read again each time its branch
  // opens.
  m_nodes[index].loaded = true;
  // Copied rather than referenced: AddNode appends to m_nodes, which may move its elements during
  // the loop.
  const std::string path = m_nodes[index].path;
  // Avoids a double slash: below "/" the name "usr" gives "/usr", and below "/home" the name "a"
  // gives "/home/a".
  const std::string base = path == "/" ? "" : path;
  for (const std::string& name : SubFolders(path))
    AddNode(base + "/" + name, CString(platform::Utf8ToUtf16(name).c_str()), item);
}

// The branch's own children were read when the level above it was loaded. Opening it again reads
// nothing, because their loaded flags are set.
void CFolderChooserDlg::OnItemExpanding(NMHDR* header, LRESULT* result) {
  const auto* view = reinterpret_cast<const NMTREEVIEW*>(header);
  // One level ahead, so every opened folder shows whether its children have children.
  for (HTREEITEM child = m_tree.GetChildItem(view->itemNew.hItem); child != nullptr;
       child = m_tree.GetNextSiblingItem(child))
    LoadChildren(child);
  *result = 0;
}

void CFolderChooserDlg::OnOK() {
  const HTREEITEM selected = m_tree.GetSelectedItem();
  // Without a selection m_chosen stays empty, and ChooseFolder reports that as no choice despite
  // IDOK.
  if (selected != nullptr) {
    const size_t index = m_tree.GetItemData(selected);
    if (index < m_nodes.size()) m_chosen = m_nodes[index].path;
  }
  EndDialog(IDOK);
}
