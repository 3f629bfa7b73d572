/*
 * Runs a modal open-file dialog and hands the chosen path back through the caller's OPENFILENAMEW.
 * GetOpenFileNameW builds the dialog, which takes its filters, title and start folder from the
 * structure, then checks and converts the result before writing it out. Inside the dialog, the
 * item data of each tree item is an index into nodes_, where the native path is kept, so Fill
 * empties the tree and the vector together. Add and Load grow both in step, and OnOK turns the
 * selected item back into a path. Two file-level variables, the last error and the running window,
 * are shared with the query functions.
 */
#include "platform/ctl/file_chooser.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/ctl/CButton.h"
#include "platform/ctl/CComboBox.h"
#include "platform/ctl/CTreeCtrl.h"
#include "platform/ctl/controls.h"
#include "platform/wnd/CDialog.h"

namespace {

constexpr UINT kTemplateId = 31020;
constexpr int kWidth = 320;
constexpr int kHeight = 380;
constexpr size_t kMaxEntriesPerFolder = 500;

// Reset at the start of each GetOpenFileNameW call, so after FALSE a zero here means the user
// cancelled or the arguments were unusable, not that the path was rejected.
DWORD g_last_error = 0;
HWND g_running = nullptr;

struct Filter {
  std::u16string name;
  std::u16string patterns;
};

// Walks the double-terminated list by stepping over each string and its terminator. For
// "Images\0*.png\0\0" p moves 7, then 6 characters, and lands on the empty string that ends the
// loop.
std::vector<Filter> ReadFilters(LPCWSTR filter) {
  std::vector<Filter> filters;
  if (filter == nullptr) return filters;
  const char16_t* p = filter;
  while (*p) {
    Filter f;
    f.name = p;
    p += f.name.size() + 1;
    // A name with no patterns after it ends the list and is dropped; reading on would go past the
    // final terminator.
    if (!*p) break;
    f.patterns = p;
    p += f.patterns.size() + 1;
    filters.push_back(std::move(f));
  }
  return filters;
}

// Whether a name can travel in the Windows-form path the chooser gives back: a backslash would
// become a folder separator on the way back (so "x\\..\\..\\a.bmp" would name another file),
// and bytes that are not UTF-8 would come back as other characters.
bool PathSafeName(const std::string& name) {
  std::u16string wide;
  return name.find('\\') == std::string::npos && platform::Utf8ToUtf16(name, wide);
}

struct Entries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// A folder that cannot be opened gives the same empty result as an empty one.
Entries ReadFolder(const std::string& path, const std::u16string& patterns) {
  Entries entries;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return entries;
  size_t seen = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The dot test also drops "." and "..", which would otherwise let the tree descend into itself
    // or climb above its root.
    if (name.empty() || name[0] == '.' || !PathSafeName(name)) continue;
    struct stat st;
    // stat follows symbolic links, so a link to a folder is listed as a folder and a dangling link
    // is skipped.
    if (stat((path + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      entries.folders.push_back(name);
    else if (S_ISREG(st.st_mode) &&
             platform::ctl::MatchesFilePatterns(platform::Utf8ToUtf16(name), patterns))
      entries.files.push_back(name);
    // Files the filter rejects count too, and the cap applies in readdir order before sorting. A
    // folder with 500 other files read first can therefore show no match.
    if (++seen >= kMaxEntriesPerFolder) break;
  }
  closedir(dir);
  // The order is by byte value, so "Z" comes before "a".
  std::sort(entries.folders.begin(), entries.folders.end());
  std::sort(entries.files.begin(), entries.files.end());
  return entries;
}

class FileChooserDialog : public CDialog {
 public:
  FileChooserDialog(CWnd* owner, const OPENFILENAMEW& ofn)
      : CDialog(kTemplateId, owner), filters_(ReadFilters(ofn.lpstrFilter)) {
    // The template is registered once per process, by the first dialog built. Its size is left at
    // zero because OnInitDialog sets the real one.
    static const bool registered = [] {
      DialogTemplate tmpl;
      tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
      tmpl.cx = 0;
      tmpl.cy = 0;
      RegisterDialogTemplate(kTemplateId, tmpl);
      return true;
    }();
    (void)registered;
    title_ = ofn.lpstrTitle ? CString(ofn.lpstrTitle) : CString(u"打开");
    if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) root_ = platform::NativePath(ofn.lpstrInitialDir);
    struct stat st;
    // An initial folder that is missing or not a directory falls back to HOME if that is an
    // absolute path, else to "/".
    if (root_.empty() || stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      const char* home = std::getenv("HOME");
      root_ = home != nullptr && home[0] == '/' ? home : "/";
    }
    // Load joins names with "/", so a trailing one would be doubled; the root "/" itself must
    // stay.
    if (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    // From here on filters_ is never empty, which keeps the subtraction below from wrapping and
    // filters_[filter_] valid in Load.
    if (filters_.empty()) filters_.push_back(Filter{u"*.*", u"*"});
    // Turns the 1-based index into a 0-based one and clamps it: with two filters, 0 and 1 give 0,
    // while 2 and 9 give 1.
    filter_ = std::min<size_t>(ofn.nFilterIndex ? ofn.nFilterIndex - 1 : 0, filters_.size() - 1);
  }

  const std::string& chosen() const { return chosen_; }
  size_t filter() const { return filter_; }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    g_running = m_hWnd;
    SetWindowText(title_);
    // The size must be set before GetClientRect, as the controls are placed from the client area's
    // right and bottom edges.
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    tree_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                     TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                 CRect(8, 8, client.right - 8, client.bottom - 76), this,
                 platform::ctl::kFileChooserTreeId);
    // The box's window is its face only (the list drops in a window of its own): a taller one
    // would cover the buttons below and centre the filter's name out of sight.
    filter_box_.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                       CRect(8, client.bottom - 68, client.right - 8, client.bottom - 68 + 24),
                       this, platform::ctl::kFileChooserFilterId);
    // Added in filters_ order and without a sorting style, so a row number in the box is also an
    // index into filters_; OnFilterChanged relies on this.
    for (const Filter& f : filters_) filter_box_.AddString(f.name.c_str());
    filter_box_.SetCurSel(static_cast<int>(filter_));
    ok_.Create(u"确定", WS_CHILD | WS_VISIBLE,
               CRect(client.right - 168, client.bottom - 34, client.right - 92, client.bottom - 10),
               this, IDOK);
    cancel_.Create(u"取消", WS_CHILD | WS_VISIBLE,
                   CRect(client.right - 84, client.bottom - 34, client.right - 8, client.bottom - 10),
                   this, IDCANCEL);
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    for (CWnd* wnd : {static_cast<CWnd*>(&tree_), static_cast<CWnd*>(&filter_box_),
                      static_cast<CWnd*>(&ok_), static_cast<CWnd*>(&cancel_)})
      wnd->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    Fill();
    return TRUE;
  }

  void OnOK() override {
    const HTREEITEM selected = tree_.GetSelectedItem();
    // nodes_.size() stands for "nothing selected" and fails the range check below, so OK then
    // leaves the dialog open.
    const size_t index = selected ? tree_.GetItemData(selected) : nodes_.size();
    if (index >= nodes_.size()) return;
    if (!nodes_[index].file) {
      tree_.Expand(selected, TVE_EXPAND);
      return;
    }
    chosen_ = nodes_[index].path;
    EndDialog(IDOK);
  }

 protected:
  // The opened item's children are already in the tree; this reads one level further, so that each
  // child folder has its own children before it is opened. Load skips those already read.
  afx_msg void OnItemExpanding(NMHDR* header, LRESULT* result) {
    const auto* view = reinterpret_cast<const NMTREEVIEW*>(header);
    for (HTREEITEM child = tree_.GetChildItem(view->itemNew.hItem); child != nullptr;
         child = tree_.GetNextSiblingItem(child))
      Load(child);
    *result = 0;
  }
  afx_msg void OnDoubleClick(NMHDR*, LRESULT* result) {
    const HTREEITEM selected = tree_.GetSelectedItem();
    const size_t index = selected ? tree_.GetItemData(selected) : nodes_.size();
    // A folder is left to the tree, which goes on with its default handling because the result is
    // 0.
    if (index < nodes_.size() && nodes_[index].file) OnOK();
    *result = 0;
  }
  afx_msg void OnFilterChanged() {
    const int chosen = filter_box_.GetCurSel();
    // Picking the same filter again must not call Fill, which would rebuild the tree and lose the
    // open branches and the selection.
    if (chosen < 0 || static_cast<size_t>(chosen) == filter_) return;
    filter_ = static_cast<size_t>(chosen);
    Fill();
  }
  afx_msg void OnDestroy() {
    g_running = nullptr;
    CDialog::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()

 private:
  struct Node {
    std::string path;
    bool file = false;
    // Whether the folder has been read. Add sets it at once for files, so Load never tries to open
    // one.
    bool loaded = false;
  };

  void Fill() {
    tree_.DeleteAllItems();
    nodes_.clear();
    const HTREEITEM top =
        Add(root_, CString(platform::Utf8ToUtf16(root_).c_str()), false, TVI_ROOT);
    // Reads the root and then its children, the same one-level lead that OnItemExpanding keeps up
    // later.
    Load(top);
    for (HTREEITEM child = tree_.GetChildItem(top); child != nullptr;
         child = tree_.GetNextSiblingItem(child))
      Load(child);
    tree_.Expand(top, TVE_EXPAND);
    tree_.SelectItem(top);
  }

  HTREEITEM Add(const std::string& path, const CString& name, bool file, HTREEITEM parent) {
    const HTREEITEM item = tree_.InsertItem(name.GetString(), parent);
    if (item == nullptr) return nullptr;
    // The index is taken before push_back, so it is the new node's own. A failed insert returns
    // earlier and adds no node, which keeps the indices aligned.
    tree_.SetItemData(item, nodes_.size());
    nodes_.push_back(Node{path, file, file});
    return item;
  }

  void Load(HTREEITEM item) {
    if (item == nullptr) return;
    const size_t index = tree_.GetItemData(item);
    if (index >= nodes_.size() || nodes_[index].loaded) return;
    // Set before reading, so an unreadable folder stays empty and is not tried again until Fill
    // rebuilds the tree.
    nodes_[index].loaded = true;
    // This must be a copy: Add appends to nodes_, and a reallocation would leave a reference
    // dangling.
    const std::string path = nodes_[index].path;
    // For the root the base is empty, so "usr" becomes "/usr" and not "//usr".
    const std::string base = path == "/" ? "" : path;
    const Entries entries = ReadFolder(path, filters_[filter_].patterns);
    for (const std::string& name : entries.folders)
      Add(base + "/" + name, CString(platform::Utf8ToUtf16(name).c_str()), false, item);
    for (const std::string& name : entries.files)
      Add(base + "/" + name, CString(platform::Utf8ToUtf16(name).c_str()), true, item);
  }

  CString title_;
  std::string root_;
  std::vector<Filter> filters_;
  size_t filter_ = 0;
  CTreeCtrl tree_;
  CComboBox filter_box_;
  CButton ok_;
  CButton cancel_;
  std::vector<Node> nodes_;
  std::string chosen_;
};

BEGIN_MESSAGE_MAP(FileChooserDialog, CDialog)
ON_NOTIFY(TVN_ITEMEXPANDING, platform::ctl::kFileChooserTreeId, OnItemExpanding)
ON_NOTIFY(NM_DBLCLK, platform::ctl::kFileChooserTreeId, OnDoubleClick)
ON_CBN_SELCHANGE(platform::ctl::kFileChooserFilterId, OnFilterChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
  g_last_error = 0;
  if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) return FALSE;
  InitCommonControls();
  FileChooserDialog dialog(CWnd::FromHandle(ofn->hwndOwner), *ofn);
  const INT_PTR answer = dialog.DoModal();
  g_running = nullptr;
  if (answer != IDOK || dialog.chosen().empty()) return FALSE;
  const std::u16string path = platform::WindowsPath(dialog.chosen());
  // The path must lead back to the file the person picked (a folder above the listed ones may
  // still have an unusual name).
  if (platform::NativePath(path) != dialog.chosen()) {
    g_last_error = FNERR_INVALIDFILENAME;
    return FALSE;
  }
  // The terminator needs room too: a path of 259 characters needs nMaxFile of at least 260.
  // Nothing is written to the buffer when it does not fit.
  if (path.size() + 1 > ofn->nMaxFile) {
    g_last_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  const size_t name = path.find_last_of(u"\\/");
  ofn->nFileOffset = static_cast<WORD>(name == std::u16string::npos ? 0 : name + 1);
  const size_t dot = path.find_last_of(u'.');
  // A dot before the name belongs to a folder. "C:\a\b.jpg" gives offsets 5 and 7, but "C:\a.d\b"
  // gives 7 and 0.
  ofn->nFileExtension =
      static_cast<WORD>(dot == std::u16string::npos || dot < ofn->nFileOffset ? 0 : dot + 1);
  ofn->nFilterIndex = static_cast<DWORD>(dialog.filter() + 1);
  return TRUE;
}

DWORD CommDlgExtendedError() { return g_last_error; }

namespace platform::ctl {

HWND RunningFileChooser() { return g_running; }

bool MatchesFilePatterns(const std::u16string& name, const std::u16string& patterns) {
  std::string lower = Utf16ToUtf8(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t start = 0;
  // The last pattern sets start to size + 1, which ends the loop. An empty list makes one pass,
  // finds an empty pattern and returns false.
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == std::u16string::npos) end = patterns.size();
    std::string pattern = Utf16ToUtf8(std::u16string_view(patterns).substr(start, end - start));
    start = end + 1;
    // For a pattern of spaces only, the search gives npos and the erase clears it all, so it is
    // skipped below.
    pattern.erase(0, pattern.find_first_not_of(' '));
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    if (pattern.empty()) continue;
    for (char& c : pattern) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // fnmatch would demand a real dot, while the Windows meaning of "*.*" covers names such as
    // "Makefile" too.
    if (pattern == "*.*") pattern = "*";
    // With FNM_PERIOD a leading dot must be matched explicitly, so "*" does not match ".profile".
    if (fnmatch(pattern.c_str(), lower.c_str(), FNM_PERIOD) == 0) return true;
  }
  return false;
}

}  // namespace platform::ctl
