// CToolFaceDlg: the emoticon picker, a small popup (template 22000) showing the faces of one
// group at a time as page pictures of 11 x 6 cells ("face<group><page>.bmp" of the series'
// face folder, which comes with the site's resource pack; they are decoded on a worker, and a
// group shows its pages once they all arrived; each page kept is charged to the budget of decoded
// pictures, and a page the budget lets go, or could not hold, is read again when its group is
// next drawn, a refused one once the budget's pinned time has passed), with up to seven group tabs
// (1604-1610), page buttons (1602, 1603), a tooltip and an animated preview of the face under the
// cursor (timer 100).
//
// The catalogue arrives as WM_FACE_MAP, SENT with lParam a `const FaceMapSnapshot*`; the
// picker keeps the shared snapshot (never a pointer into another window's map). Tab k shows
// the k-th group in key order. A click hides the picker and hands a copy of the chosen face
// to the owner (or, without one, the current room window) as WM_ITEM_CHOSEN, SENT with
// wParam 0 and lParam a `const FaceItem*` valid for the call only. The open tab is drawn
// pressed. A group the own user of the current room may not send (member faces, to a user of
// level 1 or below, as the room refuses them) is drawn dimmed under a hint, and its faces' tips
// say so.
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "client/FaceCatalogue.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/ctl/PictureFileLoader.h"
#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/picture_budget.h"
#include "platform/wnd/CDialog.h"
#include "shell/CGifImage.h"
#include "ui/ButtonSkin.h"
#include "ui/CSkinButton.h"

class CToolFaceDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 22000;
  static constexpr UINT kPrevPageId = 1602;
  static constexpr UINT kNextPageId = 1603;
  static constexpr UINT kFirstTabId = 1604;
  static constexpr int kTabCount = 7;
  static constexpr int kColumns = 11;
  static constexpr int kRows = 6;
  static constexpr int kFacesPerPage = kColumns * kRows;
  static constexpr UINT_PTR kPreviewTimerId = 100;
  static constexpr UINT kPreviewTimerMs = 400;
  static constexpr int kPreviewSide = 90;
  static constexpr int kGridTop = 25;
  // A page picture is 330 x 180.
  static constexpr int kMaxPageSide = 1024;
  static constexpr int kMaxFaceSide = 256;  // a face shows in a 90-pixel preview
  static constexpr size_t kMaxPageBytes = 1u << 20;
  static constexpr UINT kPagesDecoded = WM_APP + 0x1A2;  // from the picture loader

  CToolFaceDlg();
  ~CToolFaceDlg() override;

  // Creates the picker hidden, owned by `parent`.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Whether the first page of the first group is installed; embedding windows show the
  // picker only then.
  static bool HasFaceImages();
  // The picker's size when a dialog shows it above itself, and the line a dialog shows while
  // the room's emoticon pictures are still loading.
  static constexpr int kPopupWidth = 335;
  static constexpr int kPopupHeight = 235;
  static constexpr char16_t kFacesLoadingLine[] =
      u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】：</b>"
      u"正在加载房间资源图片，请稍候！</font></dt>";
  // Hides the picker when it shows; else shows it above `owner`'s window, left edges aligned.
  void ToggleAbove(CWnd& owner);
  // "face<group><page>.bmp" in the site's face folder (FindResourceFolder)
  static CString PageImagePath(int group, int page);

  // Makes the group with this key current (nothing selected when there is none).
  void SelectGroup(const CString& key);
  // Whether the current room would refuse the face from its own user.
  static bool MayNotSend(const FaceItem& face);
  static constexpr char16_t kMemberFaceHint[] = u"会员表情，升级成VIP后才可以使用";

  // Set by the embedding window; the room window gets the picks when null.
  CWnd* m_pOwner = nullptr;

  // State, for the embedding window and tests.
  const FaceMapSnapshot& face_map() const { return m_faceMap; }
  int current_page() const { return m_nCurPage; }
  int page_count() const { return m_nPageCount; }
  int hover_index() const { return m_nHoverIndex; }
  bool hover_shown() const { return m_nHoverShown != 0; }
  const CString& current_key() const { return m_strCurKey; }
  const CRect& preview_rect() const { return m_rcPreview; }
  const CRect& hover_rect() const { return m_rcHover; }
  bool preview_loaded() const { return m_pPreview != nullptr && m_pPreview->IsLoaded(); }
  UINT preview_frames() const { return m_pPreview != nullptr ? m_pPreview->GetFrameCount() : 0; }
  // Page pictures of the group that arrived; page pictures asked for and not arrived yet.
  size_t page_image_count(const CString& key) const;
  size_t page_images_pending() const { return m_pageFor.size(); }
  CSkinButton& tab(int k) { return m_btnTabs[k]; }
  // The tab drawn pressed, or -1.
  int open_tab() const;
  // The current group is drawn dimmed under kMemberFaceHint.
  bool group_refused() const;
  CSkinButton& prev_button() { return m_btnPrev; }
  CSkinButton& next_button() { return m_btnNext; }
  CToolTipCtrl& tooltip() { return m_tooltip; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnFaceMap(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnItemChosen(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnPagesDecoded(WPARAM wparam, LPARAM lparam);
  afx_msg void OnPrevPage();
  afx_msg void OnNextPage();
  afx_msg void OnTab(UINT id);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // One entry per page of the group; its bitmap null until its picture arrived.
  struct Page {
    std::unique_ptr<CBitmap> bitmap;
    platform::gdi::PictureCharge charge;
    bool asked = false;       // a load is on the way
    bool let_go = false;      // the budget let it go: read again when its group is drawn
    uint64_t refused_at = 0;  // the budget could not hold it then (0: never)
  };
  using PageList = std::vector<Page>;
  struct PageSlot {
    CString key;
    size_t page;
  };

  void SetButtonSkin(CSkinButton& button, const ButtonSkin& record, bool pressed);
  void BuildPages();
  void AskForPage(const CString& key, size_t page, int group);
  void KeepPage(const CString& key, size_t page, HBITMAP bitmap);
  void LetGoPage(const CString& key, size_t page);
  // At a paint: asks again for the current group's pages let go, or refused long enough ago.
  void AskAgainForCurrentPages();
  void UpdatePager();
  const std::vector<FaceItem>* CurrentGroup() const;
  const CBitmap* FirstPageImage() const;
  void RelayToTooltip(UINT message, CPoint point);
  void ShowTip(const CString& tip, UINT message, CPoint point);
  void RepaintPager();
  void DrawRefusedHint(CDC& dc, const CRect& page);

  int m_nCurPage = 1;
  int m_nPageCount = 1;
  int m_nHoverIndex = -1;
  CString m_strBase;
  CString m_strCurKey = u"-1";
  FaceMapSnapshot m_faceMap;
  int m_nHoverShown = 0;
  CRect m_rcHover;
  CRect m_rcPreview;
  CToolTipCtrl m_tooltip;
  CString m_strLastTip;
  std::unique_ptr<CGifImage> m_pPreview;
  CString m_strPreviewPath;  // the face file m_pPreview was loaded from
  CSkinButton m_btnPrev;
  CSkinButton m_btnNext;
  CSkinButton m_btnTabs[kTabCount];
  const CBitmap* m_pCurPageImage = nullptr;
  std::map<CString, PageList> m_pages;
  std::unique_ptr<platform::ctl::PictureFileLoader> m_pageLoader;
  std::map<uint64_t, PageSlot> m_pageFor;  // load id -> the page it fills
  ButtonSkin m_skinPrev;
  ButtonSkin m_skinNext;
  ButtonSkin m_skinTab;
};
