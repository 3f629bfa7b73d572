// CProfilePage: page 1 of the options dialog ("个人设置"). It shows and edits the profile
// fields of the dialog's user record: nickname (at most 64 characters, the profile request's
// limit), sex, birthday, province and city, and for the levels "一星" to "超主" the group
// number; it also shows the user number and the level. Apply writes the fields into the record;
// the lobby sends them with the profile request.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "options/COptionPage.h"
#include "platform/ctl/CEdit.h"
#include "platform/gdi/CGdiObject.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"
#include "ui/CRichEditEx.h"

class CProfilePage : public COptionPage {
 public:
  static constexpr UINT kUserNumberId = 3201;
  static constexpr UINT kNicknameId = 3202;
  static constexpr UINT kSexId = 3203;
  static constexpr UINT kYearId = 3204;
  static constexpr UINT kMonthId = 3205;
  static constexpr UINT kDayId = 3206;
  static constexpr UINT kProvinceId = 3207;
  static constexpr UINT kCityId = 3208;
  static constexpr UINT kCountryId = 3209;
  static constexpr UINT kGroupId = 3210;
  static constexpr int kMaxNickname = 64;

  CProfilePage();
  ~CProfilePage() override;

  void Refresh() override;
  int Apply() override;

  // The group number of a text: trimmed, an optional sign, the leading decimal digits (0 when
  // there are none), saturated at the limits of a signed 64-bit number.
  static int64_t ParseGroupNumber(const CString& text);

  CComBoxEx& box(UINT id);
  CRichEditEx& nickname() { return m_editNick; }
  CEdit& group_field() { return m_editGroup; }
  const CString& group_note() const { return m_strNote; }
  // The vertical shift of the sex, birthday and region rows (20 with the group-number row).
  int shift() const { return m_nShift; }

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDateChanged();
  afx_msg void OnProvinceChanged();
  afx_msg void OnGroupChanged();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  bool MultiSex() const;
  bool HasGroupRow() const;
  void Layout();
  void FillDays(int year, int month);
  void FillCities(int province);
  int SelectedNumber(UINT id) const;

  CString m_strSkinRoot;
  CString m_strNote;
  CFont m_fontSmall;
  CFont m_fontLarge;
  ButtonSkin m_skin[13];
  int m_nShift = 0;
  CRichEditEx m_editUser;
  CRichEditEx m_editNick;
  CEdit m_editGroup;
  CComBoxEx m_boxSex;
  CComBoxEx m_boxYear;
  CComBoxEx m_boxMonth;
  CComBoxEx m_boxDay;
  CComBoxEx m_boxCountry;
  CComBoxEx m_boxProvince;
  CComBoxEx m_boxCity;
  CBitmapEx m_bmpBirth;
};
