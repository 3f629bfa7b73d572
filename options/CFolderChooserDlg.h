// CFolderChooserDlg: the modal folder chooser of the file management page. A tree of folders
// below the user's home folder (hidden folders left out, at most 500 per folder), loaded one
// level ahead as the user opens branches; "确定" returns the selected folder.
//
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ctl/CButton.h"
#include "platform/ctl/CTreeCtrl.h"
#include "platform/wnd/CDialog.h"

class CFolderChooserDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 31010;
  static constexpr UINT kTreeId = 31011;

  CFolderChooserDlg(CWnd* owner, const CString& title);
  ~CFolderChooserDlg() override;

  // The chosen folder as a native path (valid after IDOK).
  const std::string& chosen() const { return m_chosen; }

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  afx_msg void OnItemExpanding(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

  struct Node {
    std::string path;
    bool loaded = false;
  };

  HTREEITEM AddNode(const std::string& path, const CString& name, HTREEITEM parent);
  void LoadChildren(HTREEITEM item);

  CString m_strTitle;
  CTreeCtrl m_tree;
  CButton m_btnOk;
  CButton m_btnCancel;
  std::vector<Node> m_nodes;
  std::string m_chosen;
};
