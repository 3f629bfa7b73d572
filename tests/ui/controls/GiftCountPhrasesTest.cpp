/*
 * Pins the order of the nine counts in the phrase table and checks that a count without an entry
 * gives null, not a nearby phrase.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/GiftCountPhrases.h"

TEST(GiftCountPhrases, CountsInOrderAndLookup) {
  const int counts[] = {11, 88, 99, 520, 888, 999, 1314, 3344, 9999};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(GiftCountPhrases[i].count, counts[i]);
  ASSERT_NE(LookupCountPhrase(1314), nullptr);
  EXPECT_EQ(std::u16string(LookupCountPhrase(1314)), u"(一生一世)");
  EXPECT_EQ(LookupCountPhrase(1315), nullptr);
  EXPECT_EQ(LookupCountPhrase(1), nullptr);
  EXPECT_EQ(LookupCountPhrase(0), nullptr);
}
