/*
 * Sets the seal grid apart from the gift grid it derives from: its own cell size, picture file,
 * click message, tooltip, and remembered mouse point and text.
 */
#include "room/gifts/CSignPage.h"

#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCatalogue.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/Singleton.h"

namespace {

constexpr UINT kCoinUnit = 10372;
constexpr UINT kChequeName = 10379;

}  // namespace

CSignPage::CSignPage() {
  m_nColumnWidth = kCellWidth;
  m_nRowHeight = kCellHeight;
  m_nLineStep = kScrollStep;
}

CSignPage::~CSignPage() = default;

CString CSignPage::PicturePath(const GiftItem& seal) const {
  return m_strBaseDir + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/sign/" +
         CString(seal.id) + u".bmp";
}

UINT CSignPage::ClickMessage() const { return WM_ROOM_SEAL_REQUEST; }

CPoint& CSignPage::LastPoint() const {
  // The static is one point for all CSignPage objects; (-1, -1) is no position inside the client
  // area.
  static CPoint point(-1, -1);
  return point;
}

CString& CSignPage::LastText() const {
  static CString text;
  return text;
}

CString CSignPage::TooltipText(const GiftItem& seal) const {
  const CString name(seal.name);
  if (seal.price == 0 || name == LoadResString(kChequeName)) return name;
  // The kind is the type read as a number: 1 a room seal, 0 a platform seal.
  const int32_t kind = GiftNumber32(CString(seal.type));
  const CString unit = LoadResString(kCoinUnit);
  CString text;
  // Both formats take the same four arguments in the same order, so a change to one must be made
  // in the other too.
  if (kind == 1 || kind == 0)
    text.Format(kind == 1 ? u"%s(房间)，价格：%d%s，%s" : u"%s(平台)，价格：%d%s，%s",
                name.GetString(), seal.price, unit.GetString(), seal.tip);
  return text;
}
