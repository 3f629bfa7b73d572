/*
 * Checks the lookup from a result code to its message, and the raw row list the lookup reads from.
 * The tests share no state.
 */
#include "shell/ResultCodeTable.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultCodeTableTest, LooksUpTheFirstRowWithTheCode) {
  struct Case {
    uint32_t code;
    const char16_t* text;
  } cases[] = {
      {0x00010000u, u"未定义返回"},
      {0x00020000u, u"网络服务器返回失败"},  // stands twice; the first row wins
      {0x80010020u, u"已经在排麦状态，不需要重复排麦"},
      {0x800D0110u, u"没有可以用于转发的线程 10"},
      {0x800D0115u, u"入通道要绑的出组满了，不能超过IN_MAX_GROUP"},
      {0x800D0116u, u"入通道要绑的出组满了，不能超过IN_MAX_GROUP"},
      {0x80150001u, u"币不足导致交易失败，可能是您由于正在游戏导致币被冻结"},
      // Misses give an empty text, never a null.
      {0u, u""},
      {0x80010021u, u""},
      {0x800A0000u, u""},
      {0xFFFFFFFFu, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetErrorText(c.code), c.text) << std::hex << c.code;
}

TEST(ResultCodeTableTest, HoldsEveryRow) {
  auto rows = ResultCodeEntries();
  ASSERT_EQ(rows.size(), 109u);
  // This row has the same code as an earlier one whose text GetErrorText returns, so moving it
  // ahead of that row would change the lookup.
  EXPECT_EQ(rows[3].code, 0x00020000u);
  EXPECT_EQ(CString(rows[3].message), u"QUILL服务返回失败");
  for (const ResultCodeEntry& row : rows) EXPECT_NE(row.message, nullptr);
}

}  // namespace
