/*
 * Checks that user ids survive the trip to decimal text and back, out to both ends of the signed
 * 64-bit range.
 */
#include "client/UserId.h"

#include <limits>
#include <string>

namespace {

TEST(UserId, FormatGivesTheDecimalTextOfEveryValueAndParsesBack) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // 4294967301 is 2^32 + 5, so an id cut to 32 bits would come back as 5.
  const int64_t ids[] = {0, 7, 10001, 2147483648LL, 4294967301LL, kMax, -1, -2147483648LL, kMin};
  for (int64_t id : ids) {
    const std::string digits = std::to_string(id);
    const CString text = FormatUserId(id);
    EXPECT_EQ(text, CString(std::u16string(digits.begin(), digits.end()))) << digits;
    EXPECT_EQ(ParseUserId(text), id) << digits;
  }
}

}  // namespace
