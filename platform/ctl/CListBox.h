// CListBox: the class-library wrapper of a "ListBox" control. Owner-draw lists get their
// WM_MEASUREITEM / WM_DRAWITEM / WM_DELETEITEM back from the parent through the virtual
// MeasureItem, DrawItem and DeleteItem. UI thread only.
#pragma once

#include "platform/ctl/controls.h"
#include "platform/gdi/geometry.h"
#include "platform/wnd/CWnd.h"

// Adds no data members to CWnd: whatever the list holds lives in its window and is gone once that
// is destroyed.
class CListBox : public CWnd {
 public:
  CListBox() = default;
  ~CListBox() override = default;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  // No buffer size is passed, so the caller must provide GetTextLen(index) + 1 characters; the
  // CString overload does its own sizing.
  int GetText(int index, LPTSTR buffer) const;
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  // Shares the one data slot with SetItemData, so either call overwrites the other's value.
  // Nothing in this class frees the pointer.
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetCurSel(int index);
  int GetCurSel() const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSel(int index) const;
  int GetSelCount() const;
  int GetSelItems(int max, int* items) const;
  int SetTopIndex(int index);
  int GetTopIndex() const;
  int SetItemHeight(int index, UINT height);
  int GetItemHeight(int index) const;
  int GetItemRect(int index, LPRECT rect) const;
  // Writes outside on each call, so the caller need not initialise it.
  UINT ItemFromPoint(CPoint point, BOOL& outside) const;
  int FindString(int start_after, LPCTSTR text) const;
  int FindStringExact(int start_after, LPCTSTR text) const;
  int SelectString(int start_after, LPCTSTR text);
  int SetCaretIndex(int index, BOOL scroll = TRUE);
  int GetCaretIndex() const;

  // Owner-draw hooks; the defaults do nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  // An override gives its answer by writing into mis, which is the sender's own structure;
  // OnChildNotify supplies the message result itself.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
  virtual void DeleteItem(DELETEITEMSTRUCT* dis);
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};
